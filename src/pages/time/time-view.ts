// Which entries the Time screen shows under each tab and search, grouped into
// days of the workspace's calendar.
import { formatLongDate } from "../../lib/format";
import { zonedDate } from "../../lib/zoned-date";

export interface ViewEntry {
  description: string;
  project_name: string;
  client_name: string;
  started_at: string;
  actual_seconds: number;
  treatment: string;
  billable: boolean;
  reviewed: boolean;
  overlap: boolean;
  invoice_id: string | null;
}

export const TIME_TABS = [
  { id: "all", label: "All work" },
  { id: "review", label: "Needs review" },
  { id: "unbilled", label: "Unbilled hourly" },
  { id: "nonbillable", label: "Non-billable" },
] as const;
export type TimeTab = (typeof TIME_TABS)[number]["id"];

export function inTab(entry: ViewEntry, tab: TimeTab): boolean {
  switch (tab) {
    case "all":
      return true;
    case "review":
      return !entry.reviewed || entry.description.trim() === "" || entry.overlap;
    case "unbilled":
      return entry.invoice_id === null && entry.treatment === "hourly";
    case "nonbillable":
      return !entry.billable;
  }
}

/** Entries "Mark all reviewed" can take: unreviewed, described, and off any invoice. */
export function bulkReviewable<E extends ViewEntry>(entries: readonly E[]): E[] {
  return entries.filter((entry) => !entry.reviewed && entry.invoice_id === null && entry.description.trim() !== "");
}

export function matchesSearch(entry: ViewEntry, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (needle === "") return true;
  return `${entry.description} ${entry.project_name} ${entry.client_name}`.toLowerCase().includes(needle);
}

export interface DayGroup<E> {
  /** The calendar date in the workspace's zone. */
  date: string;
  label: string;
  totalSeconds: number;
  entries: E[];
}

/** Entries grouped by the day they started, in the order given (newest first from the server). */
export function groupByDay<E extends ViewEntry>(entries: readonly E[], zone: string): DayGroup<E>[] {
  const groups = new Map<string, DayGroup<E>>();
  for (const entry of entries) {
    const date = zonedDate(entry.started_at, zone);
    let group = groups.get(date);
    if (!group) {
      group = { date, label: formatLongDate(entry.started_at, zone), totalSeconds: 0, entries: [] };
      groups.set(date, group);
    }
    group.entries.push(entry);
    group.totalSeconds += entry.actual_seconds;
  }
  return [...groups.values()];
}
