// The desktop's tracking commands (desktop only; the browser has no tracker).
import { callNative } from "../native";
import { readReply } from "../reply";
import { trackingStateReply, type TrackingMode, type TrackingSettings, type TrackingState } from "../schemas/tracking";

export async function readTrackingState(workspaceId: string): Promise<TrackingState> {
  return readReply(trackingStateReply, await callNative("tracking_state", { workspaceId }));
}

export type DiscoverySource = { kind: "picker" } | { kind: "workspace" } | { kind: "path"; path: string };

export async function discoverRepositories(workspaceId: string, source: DiscoverySource): Promise<void> {
  await callNative("tracking_discover", {
    workspaceId,
    workspace: source.kind === "workspace",
    manualPath: source.kind === "path" ? source.path : null,
  });
}

export async function configureRepository(repositoryId: string, serverId: string | null, mode: TrackingMode): Promise<void> {
  await callNative("tracking_configure", { repositoryId, serverId, mode });
}

export async function finishLocalSession(repositoryId: string): Promise<void> {
  await callNative("tracking_finish", { repositoryId });
}

export async function removeLocalSession(id: string): Promise<void> {
  await callNative("tracking_remove_session", { id });
}

export async function saveThresholds(settings: TrackingSettings): Promise<void> {
  await callNative("tracking_settings", { settings });
}
