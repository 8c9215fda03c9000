// One pass of the local sync loop: stop tracking that the workspace has not
// enabled, send each finished session long enough to review, then read the
// local state again. The pass works through every repository and session even
// when one of them fails, so a single refused session never holds back the
// rest; the first failure is kept for the banner and the failed steps are
// tried again on the next pass.
import type { LocalDevelopment, LocalRepository, LocalSession, TrackingState } from "../../lib/schemas/tracking";
import { isOpen } from "../../lib/schemas/tracking";
import { errorMessage } from "../../lib/request-error";

/** What the pass reads of a server repository record. */
export interface ServerTracking {
  id: string;
  tracking_enabled: boolean;
}

export interface SessionDelivery {
  session: LocalSession;
  repository: LocalRepository;
}

export interface SyncPlan {
  /** Observed on this device although the workspace has not enabled them. */
  pauses: LocalRepository[];
  /** In the order of the local list. */
  sends: SessionDelivery[];
}

export function planSync(state: TrackingState, server: readonly ServerTracking[]): SyncPlan {
  const enabled = new Set(server.filter((record) => record.tracking_enabled).map((record) => record.id));
  const pauses = state.repositories.filter(
    (repository) => repository.mode !== "manual" && repository.serverId !== null && !enabled.has(repository.serverId),
  );
  const byId = new Map(state.repositories.map((repository) => [repository.id, repository]));
  const sends: SessionDelivery[] = [];
  for (const session of state.sessions) {
    if (isOpen(session) || session.inferredSeconds < state.settings.minimumSeconds) continue;
    const repository = byId.get(session.repositoryId);
    if (repository?.serverId && enabled.has(repository.serverId)) sends.push({ session, repository });
  }
  return { pauses, sends };
}

export interface SyncIo {
  trackingState(): Promise<TrackingState>;
  serverRepositories(): Promise<readonly ServerTracking[]>;
  /** Switches the repository to manual on this device. */
  pause(repository: LocalRepository): Promise<void>;
  /** Sends the session for review and removes it locally. */
  send(delivery: SessionDelivery, mergeSeconds: number): Promise<void>;
  /** A session reached the server: its list is stale. */
  delivered(): void;
}

/** Fails only when the local state cannot be read; everything else ends in `syncError`. */
export async function runSyncPass(io: SyncIo): Promise<LocalDevelopment> {
  const before = await io.trackingState();
  let firstFailure: unknown;
  const attempt = async (step: () => Promise<void>) => {
    try {
      await step();
    } catch (failure) {
      firstFailure ??= failure;
    }
  };
  let server: readonly ServerTracking[] | undefined;
  await attempt(async () => {
    server = await io.serverRepositories();
  });
  if (server) {
    const plan = planSync(before, server);
    for (const repository of plan.pauses) await attempt(() => io.pause(repository));
    for (const delivery of plan.sends) {
      await attempt(async () => {
        await io.send(delivery, before.settings.mergeSeconds);
        io.delivered();
      });
    }
  }
  const after = await io.trackingState();
  return firstFailure === undefined ? after : { ...after, syncError: errorMessage(firstFailure) };
}
