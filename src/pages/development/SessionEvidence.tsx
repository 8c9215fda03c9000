import { Button } from "../../components/ui/Button";
import { Collapsible } from "../../components/ui/Collapsible";
import type { DevelopmentSessionRecord } from "../../lib/schemas/development";
import type { MomentText } from "./moment-text";

interface SessionEvidenceProps {
  session: DevelopmentSessionRecord;
  moment: MomentText;
  busy: boolean;
  onDeleteHistory: () => void;
}

/** What the desktop saw, and what became of the suggestion. */
export function SessionEvidence({ session, moment, busy, onDeleteHistory }: SessionEvidenceProps) {
  return (
    <Collapsible summary="Session evidence and timeline" className="session-evidence">
      <p className="fine-print">
        Estimates bridge consecutive file changes within the configured gap. Commit and branch events add no duration.
        Simultaneous activity requires manual estimation. UTC timestamps are retained across midnight and time zone
        changes. The approved billing interval starts at your edited start and lasts your edited duration.
      </p>
      <ol className="timeline">
        {session.evidence.map((item, index) => (
          <li key={index}>
            {`${moment(item.at)} · ${item.kind.replaceAll("_", " ")}`}
            {item.detail ? ` · ${item.detail}` : ""}
          </li>
        ))}
        <li>Time entry suggested</li>
        {session.status !== "suggested" ? (
          <li>{`Time entry ${session.status}${session.approved_at ? ` ${moment(session.approved_at)}` : ""}`}</li>
        ) : null}
      </ol>
      <p className="fine-print">
        {`Source session: ${session.id}`}
        {session.time_entry_id ? ` · Entry: ${session.time_entry_id}` : ""}
      </p>
      <Button kind="ghost" busy={busy} onClick={onDeleteHistory}>
        Delete activity history (keep billing entry)
      </Button>
    </Collapsible>
  );
}
