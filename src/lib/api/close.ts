// Friday Close: its saved progress, and the decisions its steps make.
import { apiRequest } from "../api-client";
import type { PeriodRange } from "../period";
import { acknowledgedReply } from "../schemas/account";
import { changeEntry } from "./entries";

export interface CloseProgress extends PeriodRange {
  step: number;
  notes: string;
}

export function saveClose(progress: CloseProgress, key: string): Promise<unknown> {
  return apiRequest("/api/v1/close", acknowledgedReply, { method: "PUT", data: progress, key });
}

export function decideSuggestion(id: string, status: "accepted" | "rejected", key: string): Promise<unknown> {
  return apiRequest(`/api/v1/suggestions/${encodeURIComponent(id)}`, acknowledgedReply, { method: "PATCH", data: { status }, key });
}

/** "invoice" bills the uncovered time hourly, and so counts as reviewing it; "write_off" drops it. */
export function decideOverage(entry: { id: string; version: number }, decision: "invoice" | "write_off", key: string): Promise<unknown> {
  const change = decision === "invoice" ? { version: entry.version, overageDecision: decision, reviewed: true } : { version: entry.version, overageDecision: decision };
  return changeEntry(entry.id, change, key);
}
