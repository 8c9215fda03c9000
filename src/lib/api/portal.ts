// The client's payment portal: one invoice reached by its private link,
// without sign-in and without any workspace data.
import { queryOptions, useQuery } from "@tanstack/react-query";
import { apiPost, apiRequest } from "../api-client";
import { queryKeys, refreshMs } from "../query-client";
import { acknowledgedReply } from "../schemas/account";
import { consentReply, portalReply, type Portal } from "../schemas/invoices";

function portalPath(token: string, action?: string): string {
  const base = `/api/portal/${encodeURIComponent(token)}`;
  return action ? `${base}/${action}` : base;
}

/** Where the holder of the link downloads the invoice as a PDF. */
export function portalPdfPath(token: string): string {
  return portalPath(token, "pdf");
}

export function getPortal(token: string): Promise<Portal> {
  return apiRequest(portalPath(token), portalReply);
}

export function portalQueryOptions(token: string) {
  return queryOptions({
    queryKey: queryKeys.portal(token),
    queryFn: () => getPortal(token),
    refetchInterval: refreshMs.portal,
  });
}

export function usePortal(token: string) {
  return useQuery(portalQueryOptions(token));
}

export type DemoOutcome = "success" | "decline";

export function payDemo(token: string, outcome: DemoOutcome, key: string): Promise<unknown> {
  return apiPost(portalPath(token, "demo-pay"), acknowledgedReply, { outcome }, key);
}

/** Authorises future charges to a saved card; the reply may name the provider's page. */
export function setupCard(token: string, accepted: boolean, key: string): Promise<{ url?: string | null | undefined }> {
  return apiPost(portalPath(token, "setup"), consentReply, { accepted }, key);
}

export function revokeConsent(token: string, accepted: boolean, key: string): Promise<{ url?: string | null | undefined }> {
  return apiPost(portalPath(token, "revoke-consent"), consentReply, { accepted }, key);
}
