import { Copy, Pencil, Scissors, TriangleAlert } from "lucide-react";
import { formatHours, formatTime } from "../../lib/format";
import { Badge } from "../ui/Badge";
import { EmptyState } from "../ui/EmptyState";
import { IconButton } from "../ui/Button";
import { Link } from "../ui/Link";
import { entryStatus } from "./entry-status";

export interface ListedEntry {
  id: string;
  project_id: string;
  project_name: string;
  client_name: string;
  color: string;
  description: string;
  started_at: string;
  ended_at: string;
  actual_seconds: number;
  treatment: string;
  reviewed: boolean;
  overlap: boolean;
  invoice_id: string | null;
}

interface EntryListProps<E extends ListedEntry> {
  entries: readonly E[];
  timeZone: string;
  /** Compact lists leave out the times of day. */
  compact?: boolean;
  onReview: (entry: E) => void;
  onDuplicate: (entry: E) => void;
  /** Offers "Split entry" on the rows `canSplit` allows. */
  onSplit?: (entry: E) => void;
  canSplit?: (entry: E) => boolean;
}

/** Time entries, one row each; a locked (invoiced) entry can be duplicated but not edited. */
export function EntryList<E extends ListedEntry>({
  entries,
  timeZone,
  compact = false,
  onReview,
  onDuplicate,
  onSplit,
  canSplit,
}: EntryListProps<E>) {
  if (entries.length === 0) {
    return <EmptyState title="A clean slate" detail="Start a timer or add your first bit of work." />;
  }
  return (
    <ul className="entry-list">
      {entries.map((entry) => {
        const locked = entry.invoice_id !== null;
        const status = entryStatus(entry);
        const described = entry.description.trim() !== "";
        return (
          <li key={entry.id} className="entry-row">
            <span className="entry-dot" style={{ background: entry.color }} aria-hidden="true" />
            <div className="entry-main">
              {/* A missing description reads as a gap to fill, not as the entry's title. */}
              <button
                type="button"
                className={described ? "entry-description" : "entry-description missing"}
                disabled={locked}
                onClick={() => onReview(entry)}
              >
                {described ? entry.description : "Add a work description"}
              </button>
              <span className="entry-context muted">
                <Link href={`/projects/${entry.project_id}`}>{entry.project_name}</Link>
                {" · "}
                {entry.client_name}
                {compact ? null : ` · ${formatTime(entry.started_at, timeZone)} – ${formatTime(entry.ended_at, timeZone)}`}
              </span>
            </div>
            {entry.overlap ? (
              <span className="entry-overlap" title="Overlapping time" role="img" aria-label="Overlapping time">
                <TriangleAlert size={14} aria-hidden="true" />
              </span>
            ) : null}
            {status.kind === "review" ? <Badge status="review" label="Review" /> : <span className="entry-status muted">{status.label}</span>}
            <span className="entry-hours mono">{formatHours(entry.actual_seconds)}</span>
            <span className="entry-actions">
              <IconButton label="Duplicate work context" onClick={() => onDuplicate(entry)}>
                <Copy size={14} aria-hidden="true" />
              </IconButton>
              {onSplit && canSplit?.(entry) ? (
                <IconButton label="Split entry" onClick={() => onSplit(entry)}>
                  <Scissors size={14} aria-hidden="true" />
                </IconButton>
              ) : null}
              {locked ? null : (
                <IconButton label="Edit entry" onClick={() => onReview(entry)}>
                  <Pencil size={14} aria-hidden="true" />
                </IconButton>
              )}
            </span>
          </li>
        );
      })}
    </ul>
  );
}
