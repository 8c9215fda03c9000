import { apiPost } from "../api-client";
import { acknowledgedReply } from "../schemas/account";

export function snoozeNotification(id: string, key: string): Promise<unknown> {
  return apiPost(`/api/v1/notifications/${encodeURIComponent(id)}/snooze`, acknowledgedReply, {}, key);
}
