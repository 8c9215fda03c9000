import { apiPost } from "../api-client";
import { callNative } from "../native";
import { acknowledgedReply } from "../schemas/account";
import type { CommitContext } from "../schemas/requests";

/** Desktop: lets the user pick a local repository; answers its identity. */
export function selectRepository(): Promise<string> {
  return callNative<string>("select_repository");
}

export interface PreviewOptions {
  since: string;
  subjects: boolean;
  branches: boolean;
}

/** Desktop: the commit metadata that an upload would share. */
export function previewMetadata(options: PreviewOptions): Promise<CommitContext> {
  return callNative<CommitContext>("git_preview", { ...options });
}

export function uploadMetadata(preview: CommitContext, key: string): Promise<unknown> {
  return apiPost("/api/v1/activity", acknowledgedReply, preview, key);
}
