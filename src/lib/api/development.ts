// Server requests of the Development screen: repositories and their settings,
// local sessions sent for review, and the review actions on them.
import { apiPost, apiRequest } from "../api-client";
import type { LocalRepository, LocalSession } from "../local-tracking";
import { RequestError } from "../request-error";
import { removeLocalSession } from "./tracking";

export const LINK_FIRST_MESSAGE = "Link this repository before reviewing its sessions.";

/** Unix seconds as an ISO-8601 UTC timestamp with milliseconds. */
export function isoSeconds(seconds: number): string {
  return new Date(seconds * 1000).toISOString();
}

/** The body that sends a local session to the workspace for review. */
export function sessionBody(session: LocalSession, serverRepositoryId: string, mergeSeconds: number) {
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
  const body = sessionBody(session, repository.serverId, mergeSeconds);
  try {
    await apiPost("/api/v1/development-sessions", body, session.id);
  } catch (failure) {
    // The key was first used with another body: the merge gap or the link
    // changed since an earlier attempt. The workspace keeps one suggestion per
    // local session id, so sending under a fresh key cannot make a second one;
    // it records the session, or answers the one it already holds.
    if (!(failure instanceof RequestError && failure.code === "IDEMPOTENCY_KEY_REUSED")) throw failure;
    await apiPost("/api/v1/development-sessions", body);
  }
  await removeLocalSession(session.id);
}
