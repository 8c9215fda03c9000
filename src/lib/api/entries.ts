import { apiPost, apiRequest } from "../api-client";
import { acknowledgedReply, createdReply } from "../schemas/account";

export interface NewEntry {
  projectId: string;
  description: string;
  startedAt: string;
  endedAt: string;
  billable: boolean;
  acknowledgeOverlap: boolean;
}

export function createEntry(entry: NewEntry, key: string): Promise<{ id: string }> {
  return apiPost("/api/v1/entries", createdReply, entry, key);
}

export interface EntryChange {
  version: number;
  description?: string;
  reviewed?: boolean;
  delete?: boolean;
  splitSeconds?: number;
  overageDecision?: "invoice" | "write_off";
  startedAt?: string;
  endedAt?: string;
  billable?: boolean;
  acknowledgeOverlap?: boolean;
}

/** Review, correction and removal send no key; a split and an overage decision send one (`key`). */
export function changeEntry(id: string, change: EntryChange, key?: string): Promise<unknown> {
  return apiRequest(`/api/v1/entries/${encodeURIComponent(id)}`, acknowledgedReply, {
    method: "PATCH",
    data: change,
    ...(key === undefined ? {} : { key }),
  });
}

/** Marks every listed entry reviewed in one request; the server takes all or none. */
export function reviewEntries(entries: readonly { id: string; version: number }[], key: string): Promise<unknown> {
  return apiPost("/api/v1/entries/review", acknowledgedReply, { entries: entries.map(({ id, version }) => ({ id, version })) }, key);
}
