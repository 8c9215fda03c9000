import { queryOptions, useQuery } from "@tanstack/react-query";
import { apiPost, apiRequest } from "../api-client";
import { queryKeys, refreshMs } from "../query-client";
import { acknowledgedReply, deliveryReply, linkReply, operationsReply, type Operations } from "../schemas/account";

export function getOperations(): Promise<Operations> {
  return apiRequest("/api/v1/operations", operationsReply);
}

export const operationsQueryOptions = queryOptions({
  queryKey: queryKeys.operations,
  queryFn: getOperations,
  refetchInterval: refreshMs.operations,
});

/** Read only while the payments tab is open. */
export function useOperations(enabled: boolean) {
  return useQuery({ ...operationsQueryOptions, enabled });
}

/** Sends a failed delivery again; the reply is its new row. */
export function retryDelivery(deliveryId: string, key: string): Promise<Operations["delivery"][number]> {
  return apiPost(`/api/v1/delivery/${encodeURIComponent(deliveryId)}/retry`, deliveryReply, {}, key);
}

export function connectStripe(key: string): Promise<{ url: string }> {
  return apiPost("/api/v1/stripe/connect", linkReply, {}, key);
}

export function refreshStripe(key: string): Promise<unknown> {
  return apiPost("/api/v1/stripe/refresh", acknowledgedReply, {}, key);
}
