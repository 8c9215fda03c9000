// The local tracker's state in the data cache. The sync loop owns the read:
// every refresh of ("local-development", workspace) is one pass that sends
// finished sessions before it reads the state again. Everyone else only reads
// the cached value.
import { skipToken, useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useRef, useSyncExternalStore } from "react";
import { getServerRepositories, sendSession } from "../../lib/api/development";
import { configureRepository, readTrackingState } from "../../lib/api/tracking";
import type { LocalDevelopment } from "../../lib/schemas/tracking";
import { isDesktop } from "../../lib/native";
import { queryKeys, refreshMs } from "../../lib/query-client";
import { runSyncPass, type SyncIo } from "./sync-pass";

/** Runs the 30-second sync loop (desktop only); mount it once, in the frame. */
export function useLocalSync(workspaceId: string, desktop: boolean = isDesktop) {
  const queryClient = useQueryClient();
  // One pass at a time: a refresh asked for during a pass runs after it.
  const previous = useRef<Promise<unknown>>(Promise.resolve());
  return useQuery<LocalDevelopment>({
    queryKey: queryKeys.localDevelopment(workspaceId),
    queryFn: desktop
      ? () => {
          const io: SyncIo = {
            trackingState: () => readTrackingState(workspaceId),
            serverRepositories: getServerRepositories,
            pause: (repository) => configureRepository(repository.id, repository.serverId, "manual"),
            send: ({ session, repository }, mergeSeconds) => sendSession(session, repository, mergeSeconds),
            delivered: () => void queryClient.invalidateQueries({ queryKey: queryKeys.developmentSessions(workspaceId) }),
          };
          const pass = previous.current.catch(() => undefined).then(() => runSyncPass(io));
          previous.current = pass;
          return pass;
        }
      : skipToken,
    refetchInterval: refreshMs.localDevelopment,
    refetchIntervalInBackground: true,
  });
}

/**
 * The cached local state; never reads the tracker itself. It watches the cache
 * instead of observing the query, so the loop's own options stay the only ones.
 */
export function useLocalDevelopment(workspaceId: string): LocalDevelopment | undefined {
  const queryClient = useQueryClient();
  const cache = queryClient.getQueryCache();
  const subscribe = useCallback((changed: () => void) => cache.subscribe(changed), [cache]);
  return useSyncExternalStore(subscribe, () =>
    queryClient.getQueryData<LocalDevelopment>(queryKeys.localDevelopment(workspaceId)),
  );
}
