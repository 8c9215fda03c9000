// The desktop's tracking commands (desktop only; the browser has no tracker).
import { callNative } from "../native";
import { normaliseError } from "../request-error";
import { trackingStateSchema, type TrackingMode, type TrackingSettings, type TrackingState } from "../local-tracking";

async function native<T>(command: string, args: Record<string, unknown>): Promise<T> {
  try {
    return await callNative<T>(command, args);
  } catch (failure) {
    throw normaliseError(failure);
  }
}

export async function readTrackingState(workspaceId: string): Promise<TrackingState> {
  return trackingStateSchema.parse(await native("tracking_state", { workspaceId }));
}

export type DiscoverySource = { kind: "picker" } | { kind: "workspace" } | { kind: "path"; path: string };

export async function discoverRepositories(workspaceId: string, source: DiscoverySource): Promise<void> {
  await native("tracking_discover", {
    workspaceId,
    workspace: source.kind === "workspace",
    manualPath: source.kind === "path" ? source.path : null,
  });
}

export async function configureRepository(repositoryId: string, serverId: string | null, mode: TrackingMode): Promise<void> {
  await native("tracking_configure", { repositoryId, serverId, mode });
}

export async function finishLocalSession(repositoryId: string): Promise<void> {
  await native("tracking_finish", { repositoryId });
}

export async function removeLocalSession(id: string): Promise<void> {
  await native("tracking_remove_session", { id });
}

export async function saveThresholds(settings: TrackingSettings): Promise<void> {
  await native("tracking_settings", { settings });
}
