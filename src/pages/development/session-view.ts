// Which suggested sessions the review list shows, how it groups them, and the
// starting values of a session card. Dates typed by the user are in the
// device's time zone; group headings are in the workspace's.
import { localDateTimeInput } from "../../lib/local-time";

/** The fields of a server session record that the list reads. */
export interface ReviewedSession {
  id: string;
  status: string;
  repository_id: string;
  branch: string;
  client_id: string | null;
  project_id: string | null;
  project_name: string | null;
  task_id: string | null;
  billable: boolean;
  description: string;
  started_at: string;
  ended_at: string;
  proposed_started_at: string | null;
  inferred_seconds: number;
  adjusted_seconds: number | null;
}

export const STATUS_FILTERS = [
  { value: "all", label: "All statuses" },
  { value: "suggested", label: "Needs review" },
  { value: "approved", label: "Approved" },
  { value: "discarded", label: "Discarded" },
] as const;
export type StatusFilter = (typeof STATUS_FILTERS)[number]["value"];

export interface SessionFilters {
  status: StatusFilter;
  clientId: string;
  projectId: string;
  repositoryId: string;
  branch: string;
  /** "YYYY-MM-DD" in the device's time zone, or empty. */
  from: string;
  through: string;
}

export const DEFAULT_FILTERS: SessionFilters = {
  status: "suggested",
  clientId: "",
  projectId: "",
  repositoryId: "",
  branch: "",
  from: "",
  through: "",
};

/** The start the card shows: the edited one, else the observed one. */
export function sessionStart(session: Pick<ReviewedSession, "started_at" | "proposed_started_at">): string {
  return session.proposed_started_at ?? session.started_at;
}

/** Midnight (or the day's last second) of a device-local calendar date, in ms. */
function localDayBound(date: string, end: boolean): number {
  const [year, month, day] = date.split("-").map(Number) as [number, number, number];
  return end ? new Date(year, month - 1, day, 23, 59, 59).getTime() : new Date(year, month - 1, day).getTime();
}

export function matchesFilters(session: ReviewedSession, filters: SessionFilters): boolean {
  if (filters.status !== "all" && session.status !== filters.status) return false;
  if (filters.clientId && session.client_id !== filters.clientId) return false;
  if (filters.projectId && session.project_id !== filters.projectId) return false;
  if (filters.repositoryId && session.repository_id !== filters.repositoryId) return false;
  if (filters.branch && !session.branch.toLowerCase().includes(filters.branch.toLowerCase())) return false;
  // Whole seconds, as the inclusive end of the day is given to the second.
  const start = Math.floor(Date.parse(sessionStart(session)) / 1000) * 1000;
  if (filters.from && start < localDayBound(filters.from, false)) return false;
  if (filters.through && start > localDayBound(filters.through, true)) return false;
  return true;
}

export interface SessionGroup<T> {
  heading: string;
  sessions: T[];
}

/** Groups in order of first appearance under "{long date} · {project}". */
export function groupSessions<T extends ReviewedSession>(sessions: readonly T[], timeZone: string): SessionGroup<T>[] {
  // The long date of the shared helpers, built once for the whole list.
  const longDate = new Intl.DateTimeFormat("en-US", { timeZone, weekday: "long", month: "long", day: "numeric" });
  const groups = new Map<string, SessionGroup<T>>();
  for (const session of sessions) {
    const heading = `${longDate.format(new Date(sessionStart(session)))} · ${session.project_name ?? "Unassigned"}`;
    const group = groups.get(heading);
    if (group) group.sessions.push(session);
    else groups.set(heading, { heading, sessions: [session] });
  }
  return [...groups.values()];
}

/**
 * For each suggestion, the other suggestions the server would merge it with:
 * same repository, branch, project, task and billing.
 */
export function mergePartners<T extends ReviewedSession>(sessions: readonly T[]): Map<string, readonly T[]> {
  const byKey = new Map<string, T[]>();
  for (const session of sessions) {
    if (session.status !== "suggested") continue;
    const key = JSON.stringify([session.repository_id, session.branch, session.project_id, session.task_id, session.billable]);
    const list = byKey.get(key);
    if (list) list.push(session);
    else byKey.set(key, [session]);
  }
  const partners = new Map<string, readonly T[]>();
  for (const list of byKey.values()) {
    for (const session of list) partners.set(session.id, list.length > 1 ? list.filter((other) => other !== session) : []);
  }
  return partners;
}

/** The editable values of a session card. */
export interface CardDraft {
  projectId: string;
  taskId: string;
  billable: boolean;
  description: string;
  start: string;
  /** Whole minutes as typed; empty when unknown. */
  duration: string;
  style: string;
  splitAt: string;
  partnerId: string;
  shareWithAi: boolean;
}

export function cardDraft(session: ReviewedSession): CardDraft {
  const seconds = session.adjusted_seconds ?? session.inferred_seconds;
  const minutes = seconds ? Math.round(seconds / 60) : 0;
  const middle = (Date.parse(session.started_at) + Date.parse(session.ended_at)) / 2;
  return {
    projectId: session.project_id ?? "",
    taskId: session.task_id ?? "",
    billable: session.billable,
    description: session.description,
    start: localDateTimeInput(new Date(sessionStart(session)), true),
    duration: minutes ? String(minutes) : "",
    style: "professional",
    splitAt: localDateTimeInput(new Date(middle), true),
    partnerId: "",
    shareWithAi: false,
  };
}

/** Whole minutes from 1 to 10,080 (one week), or null. */
export function durationMinutes(text: string): number | null {
  if (!/^\d+$/.test(text.trim())) return null;
  const minutes = Number(text.trim());
  return minutes >= 1 && minutes <= 10_080 ? minutes : null;
}
