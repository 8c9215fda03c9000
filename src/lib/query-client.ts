import { QueryClient, type Query } from "@tanstack/react-query";
import { RequestError } from "./request-error";

/** Reads stay fresh this long before a remount or focus refetches them. */
export const FRESH_MS = 5_000;

/** Fixed refresh cadences of the cached reads. */
export const refreshMs = {
  snapshot: 20_000,
  localDevelopment: 30_000,
  developmentSessions: 30_000,
  invoice: 4_000,
  portal: 5_000,
  operations: 10_000,
} as const;

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { staleTime: FRESH_MS, retry: 1 },
      // A change is never repeated behind the user's back.
      mutations: { retry: false },
    },
  });
}

/** Codes that switch the screen instead of being retried. */
export function isSessionError(error: unknown): boolean {
  return error instanceof RequestError && (error.code === "UNAUTHORIZED" || error.code === "ONBOARDING_REQUIRED");
}

/** Cache keys; a change invalidates exactly the keys it affects. */
export const queryKeys = {
  workspaceAll: ["workspace"] as const,
  workspace: (from: string, to: string) => ["workspace", from, to] as const,
  config: ["config"] as const,
  developmentSessions: (workspaceId: string) => ["development-sessions", workspaceId] as const,
  localDevelopment: (workspaceId: string) => ["local-development", workspaceId] as const,
  invoice: (invoiceId: string) => ["invoice", invoiceId] as const,
  ledger: (bucketId: string) => ["ledger", bucketId] as const,
  billableSources: ["billable-sources"] as const,
  portal: (token: string) => ["portal", token] as const,
  devices: ["devices"] as const,
  operations: ["operations"] as const,
};

/**
 * Reads that hold the signed-in workspace's data; a change invalidates these
 * unless it names its own. The server's configuration and a client's payment
 * portal belong to no workspace.
 */
const workspaceRoots: ReadonlySet<unknown> = new Set([
  "workspace",
  "development-sessions",
  "local-development",
  "invoice",
  "ledger",
  "billable-sources",
  "devices",
  "operations",
]);

export function isWorkspaceQuery(query: Pick<Query, "queryKey">): boolean {
  return workspaceRoots.has(query.queryKey[0]);
}
