import { Check, X } from "lucide-react";
import { decideSuggestion } from "../../lib/api/close";
import { formatHours, formatShortDate } from "../../lib/format";
import type { PeriodRange } from "../../lib/period";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import { useEntryDialogs } from "../../components/entries/useEntryDialogs";
import { TimerNotice } from "../../components/timer/TimerNotice";
import { Badge } from "../../components/ui/Badge";
import { IconButton } from "../../components/ui/Button";
import { SectionHeading } from "../../components/ui/Headings";
import { entriesInPeriod, needsReview } from "./close-period";
import { plural } from "../../lib/plural";

interface StepProps {
  period: PeriodRange;
  report: (error: Error | null) => void;
}

export function CheckTheWork({ period, report }: StepProps) {
  const { snapshot } = useWorkspace();
  const dialogs = useEntryDialogs();
  const decide = useWorkspaceMutation({
    send: ({ id, status }: { id: string; status: "accepted" | "rejected" }, key) => decideSuggestion(id, status, key),
    report,
  });
  const entries = entriesInPeriod(snapshot.entries, period);
  const toReview = entries.filter(needsReview);
  const recorded = entries.reduce((sum, entry) => sum + entry.actual_seconds, 0);
  const pending = snapshot.suggestions.filter((suggestion) => suggestion.status === "pending");
  const timeZone = snapshot.workspace.timezone;
  return (
    <div className="close-step-body">
      <p>
        <strong>{plural(toReview.length, "time entry", "time entries")} to review</strong> <span className="muted">{formatHours(recorded)} recorded in this period</span>
      </p>
      {toReview.length === 0 ? (
        <p className="muted">Your confirmed work is in good shape.</p>
      ) : (
        <ul className="close-rows">
          {toReview.map((entry) => (
            <li key={entry.id} className="panel">
              <button type="button" className="close-row-button" onClick={() => dialogs.review(entry)}>
                <span>
                  <strong>{entry.description.trim() || "Missing work description"}</strong>
                  <small className="muted" style={{ display: "block" }}>
                    {entry.project_name} · {formatShortDate(entry.started_at, timeZone)}
                    {entry.overlap ? " · Overlap detected" : ""}
                  </small>
                </span>
                <Badge status="review" label="Review" />
              </button>
            </li>
          ))}
        </ul>
      )}
      <TimerNotice timer={snapshot.timer} />
      <SectionHeading title="A little context from Git" aside="Evidence, never hours" />
      <ul className="close-rows">
        {pending.map((suggestion) => (
          <li key={suggestion.id}>
            <span>
              <strong>{suggestion.subject ?? suggestion.commit_ref.slice(0, 8)}</strong>
              <small className="muted" style={{ display: "block" }}>
                {suggestion.reason}
              </small>
            </span>
            <IconButton
              label="Accept suggestion"
              title="Accept project association"
              disabled={decide.isPending}
              onClick={() => decide.mutate({ id: suggestion.id, status: "accepted" })}
            >
              <Check size={14} aria-hidden="true" />
            </IconButton>
            <IconButton label="Reject suggestion" disabled={decide.isPending} onClick={() => decide.mutate({ id: suggestion.id, status: "rejected" })}>
              <X size={14} aria-hidden="true" />
            </IconButton>
          </li>
        ))}
      </ul>
      {dialogs.dialogs}
    </div>
  );
}
