// Server requests of the Development screen: repositories and their settings,
// local sessions sent for review, and the review actions on them.
import { queryOptions, useQuery } from "@tanstack/react-query";
import type { z } from "zod";
import { apiPost, apiRequest } from "../api-client";
import { queryKeys, refreshMs } from "../query-client";
import { RequestError } from "../request-error";
import { acknowledgedReply, createdReply } from "../schemas/account";
import { descriptionReply, developmentSessionsReply, type DescriptionReply } from "../schemas/development";
import type { developmentSessionSchema, repositorySettingsSchema, sessionApprovalSchema } from "../schemas/requests";
import type { LocalRepository, LocalSession } from "../schemas/tracking";
import { repositoriesReply, type RepositoryRecord } from "../schemas/workspace";
import { removeLocalSession } from "./tracking";

// ---- Reads -----------------------------------------------------------------

export function developmentSessionsQueryOptions(workspaceId: string) {
  return queryOptions({
    queryKey: queryKeys.developmentSessions(workspaceId),
    queryFn: () => apiRequest("/api/v1/development-sessions", developmentSessionsReply),
    refetchInterval: refreshMs.developmentSessions,
    refetchIntervalInBackground: true,
  });
}

export function useDevelopmentSessions(workspaceId: string) {
  return useQuery(developmentSessionsQueryOptions(workspaceId));
}

export function getServerRepositories(): Promise<RepositoryRecord[]> {
  return apiRequest("/api/v1/repositories", repositoriesReply);
}

// ---- Repositories ----------------------------------------------------------

export interface NewRepository {
  projectId: string | null;
  identity: string;
  alias: string;
}

/** Records a repository on the server (or finds the one with that identity); its id. */
export async function createRepository(repository: NewRepository, key: string): Promise<string> {
  return (await apiPost("/api/v1/repositories", createdReply, repository, key)).id;
}

export type RepositorySettingsBody = z.input<typeof repositorySettingsSchema>;

export async function saveRepositorySettings(id: string, body: RepositorySettingsBody): Promise<void> {
  await apiRequest(`/api/v1/repositories/${encodeURIComponent(id)}`, acknowledgedReply, { method: "PATCH", data: body });
}

// ---- Review ----------------------------------------------------------------

export type ApprovalBody = z.input<typeof sessionApprovalSchema>;

export async function approveSession(id: string, body: ApprovalBody, key: string): Promise<void> {
  await apiPost(`/api/v1/development-sessions/${encodeURIComponent(id)}/approve`, acknowledgedReply, body, key);
}

export type SessionAction =
  | {
      action: "edit";
      version: number;
      startedAt?: string;
      durationSeconds?: number;
      projectId: string | null;
      taskId: string | null;
      billable: boolean;
      description: string;
    }
  | { action: "discard" | "delete"; version: number }
  | { action: "split"; version: number; splitAt: string }
  | { action: "merge"; version: number; otherId: string; otherVersion: number };

export async function actOnSession(id: string, body: SessionAction): Promise<void> {
  await apiRequest(`/api/v1/development-sessions/${encodeURIComponent(id)}`, acknowledgedReply, {
    method: "PATCH",
    data: body,
  });
}

export function draftDescriptions(
  sessionId: string,
  style: string,
  confirmedSharing: boolean,
  key: string,
): Promise<DescriptionReply> {
  return apiPost(
    "/api/v1/descriptions",
    descriptionReply,
    { entryIds: [], sessionIds: [sessionId], style, useAI: true, confirmedSharing },
    key,
  );
}

// ---- Sending local sessions --------------------------------------------------

export const LINK_FIRST_MESSAGE = "Link this repository before reviewing its sessions.";

/** Unix seconds as an ISO-8601 UTC timestamp with milliseconds. */
export function isoSeconds(seconds: number): string {
  return new Date(seconds * 1000).toISOString();
}

/** The body that sends a local session to the workspace for review. */
export function sessionBody(
  session: LocalSession,
  serverRepositoryId: string,
  mergeSeconds: number,
): z.input<typeof developmentSessionSchema> {
  return {
    id: session.id,
    repositoryId: serverRepositoryId,
    branch: session.branch,
    startedAt: isoSeconds(session.startedAt),
    endedAt: isoSeconds(session.endedAt),
    inferredSeconds: session.inferredSeconds,
    mergeSeconds,
    evidence: session.evidence.map((item) => ({ at: isoSeconds(item.at), kind: item.kind, detail: item.detail })),
  };
}

/**
 * Sends a finished local session as a suggestion, then deletes it from the
 * device. The session's id is the idempotency key, so a resend after a lost
 * reply creates nothing twice.
 */
export async function sendSession(session: LocalSession, repository: LocalRepository, mergeSeconds: number): Promise<void> {
  if (!repository.serverId) throw new RequestError("NOT_LINKED", LINK_FIRST_MESSAGE);
  const path = "/api/v1/development-sessions";
  const body = sessionBody(session, repository.serverId, mergeSeconds);
  try {
    await apiPost(path, createdReply, body, session.id);
  } catch (failure) {
    // The key already completed a send of this session with another body (the
    // merge gap or the link changed since). The workspace keeps one suggestion
    // per local session id, so sending under a fresh key cannot make a second
    // one: it answers the suggestion it already holds.
    if (!(failure instanceof RequestError && failure.code === "IDEMPOTENCY_KEY_REUSED")) throw failure;
    await apiPost(path, createdReply, body);
  }
  await removeLocalSession(session.id);
}
