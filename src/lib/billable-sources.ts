// Figures of the billing inbox and the draft builder, from the server's list
// of billable sources. Amounts come from the server; these only sum them.
import { formatHours } from "./format";
import type { PeriodRange } from "./period";
import type { BillableSource, SourceKind } from "./schemas/billing";

export function sourceTitle(source: BillableSource): string {
  return source.kind === "period" ? `${source.title} support` : source.title;
}

export function sourceSubtitle(source: BillableSource): string {
  switch (source.kind) {
    case "time":
      return `${source.project_name} · ${formatHours(source.billed_seconds ?? 0)}`;
    case "milestone":
      return "Fixed-price milestone";
    case "bucket":
      return `${source.project_name} · ${formatHours(source.purchased_seconds ?? 0)} prepaid`;
    case "period":
      return `${source.starts_on ?? ""} – ${source.ends_on ?? ""}`;
  }
}

/** The sources of a billing period: time by its start date; agreement charges always. */
export function sourcesInPeriod(sources: readonly BillableSource[], period: PeriodRange): BillableSource[] {
  return sources.filter((source) => {
    if (source.kind !== "time") return true;
    const day = (source.started_at ?? "").slice(0, 10);
    return day >= period.from && day < period.to;
  });
}

export function sumAmounts(sources: readonly { amount: number }[]): number {
  return sources.reduce((sum, source) => sum + source.amount, 0);
}

export interface ClientSources {
  clientId: string;
  count: number;
  amount: number;
}

/** One row per client with sources, in the order `clientIds` lists them. */
export function sourcesByClient(clientIds: readonly string[], sources: readonly BillableSource[]): ClientSources[] {
  return clientIds.flatMap((clientId) => {
    const own = sources.filter((source) => source.client_id === clientId);
    return own.length === 0 ? [] : [{ clientId, count: own.length, amount: sumAmounts(own) }];
  });
}

/** "Select eligible work" reads checked only when there is work and all of it is chosen. */
export function everySelected(sources: readonly { id: string }[], selected: ReadonlySet<string>): boolean {
  return sources.length > 0 && sources.every((source) => selected.has(source.id));
}

export type GroupBy = "project" | "task" | "date";

const idListOf: Record<SourceKind, "timeEntryIds" | "milestoneIds" | "bucketIds" | "periodIds"> = {
  time: "timeEntryIds",
  milestone: "milestoneIds",
  bucket: "bucketIds",
  period: "periodIds",
};

export interface DraftRequest {
  clientId: string;
  groupBy: GroupBy;
  timeEntryIds: string[];
  milestoneIds: string[];
  bucketIds: string[];
  periodIds: string[];
}

/** The draft's body: the chosen sources split by kind. */
export function draftRequest(clientId: string, groupBy: GroupBy, chosen: readonly BillableSource[]): DraftRequest {
  const request: DraftRequest = { clientId, groupBy, timeEntryIds: [], milestoneIds: [], bucketIds: [], periodIds: [] };
  for (const source of chosen) request[idListOf[source.kind]].push(source.id);
  return request;
}
