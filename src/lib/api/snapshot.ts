import { queryOptions, useQuery } from "@tanstack/react-query";
import { apiRequest } from "../api-client";
import type { PeriodRange } from "../period";
import { isSessionError, queryKeys, refreshMs } from "../query-client";
import { snapshotReply, type WorkspaceSnapshot } from "../schemas/workspace";

export function getSnapshot({ from, to }: PeriodRange): Promise<WorkspaceSnapshot> {
  const query = new URLSearchParams({ from, to });
  return apiRequest(`/api/v1/snapshot?${query.toString()}`, snapshotReply);
}

export function snapshotQueryOptions(range: PeriodRange) {
  return queryOptions({
    queryKey: queryKeys.workspace(range.from, range.to),
    queryFn: () => getSnapshot(range),
    refetchInterval: refreshMs.snapshot,
    refetchOnWindowFocus: true,
    // Signed out or not onboarded is an answer, not an outage.
    retry: (failures, error) => failures < 1 && !isSessionError(error),
  });
}

export function useSnapshotQuery(range: PeriodRange) {
  return useQuery(snapshotQueryOptions(range));
}
