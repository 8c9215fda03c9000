import { apiPost } from "../api-client";
import { callNative } from "../native";
import { normaliseError } from "../request-error";
import type { CommitContext } from "../schemas";

async function native<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await callNative<T>(command, args);
  } catch (failure) {
    throw normaliseError(failure);
  }
}

/** Desktop: lets the user pick a local repository; answers its identity. */
export function selectRepository(): Promise<string> {
  return native<string>("select_repository");
}

export interface PreviewOptions {
  since: string;
  subjects: boolean;
  branches: boolean;
}

/** Desktop: the commit metadata that an upload would share. */
export function previewMetadata(options: PreviewOptions): Promise<CommitContext> {
  return native<CommitContext>("git_preview", { ...options });
}

export function uploadMetadata(preview: CommitContext): Promise<unknown> {
  return apiPost("/api/v1/activity", preview);
}

export function linkRepository(projectId: string | null, identity: string): Promise<unknown> {
  return apiPost("/api/v1/repositories", { projectId, identity, alias: "" });
}
