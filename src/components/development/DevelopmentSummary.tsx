import "./development.css";
import { useDevelopmentSessions } from "../../lib/api/development";
import { isDesktop } from "../../lib/native";
import { navigate } from "../../lib/navigation";
import { useWorkspace } from "../../lib/workspace-context";
import { Button } from "../ui/Button";
import { ErrorMessage } from "../ui/ErrorMessage";
import { SectionHeading } from "../ui/Headings";
import { useLocalDevelopment } from "./local-development";
import { activityLine, BROWSER_LINE, todayLine } from "./summary-lines";

/** Development at a glance, on Today and on the Development screen. */
export function DevelopmentSummary({ desktop = isDesktop, now }: { desktop?: boolean; now?: Date }) {
  const { snapshot } = useWorkspace();
  const workspaceId = snapshot.workspace.id;
  const local = useLocalDevelopment(workspaceId);
  const sessions = useDevelopmentSessions(workspaceId);
  const pending = (sessions.data ?? []).filter((session) => session.status === "suggested").length;
  return (
    <section className="panel development-summary" aria-label="Development tracking summary">
      <SectionHeading
        title="Development activity"
        action={{ label: "Review suggestions", onClick: () => navigate("/development") }}
      />
      <p className="summary-activity">{desktop ? activityLine(local) : BROWSER_LINE}</p>
      <p className="muted">
        {todayLine({
          pendingSuggestions: pending,
          daily: snapshot.metrics.daily,
          entries: snapshot.entries,
          timeZone: snapshot.workspace.timezone,
          now: now ?? new Date(),
        })}
      </p>
      <div className="button-row">
        <Button kind="secondary" onClick={() => navigate("/development")}>
          Connect repository
        </Button>
        <Button kind="ghost" onClick={() => navigate("/billing")}>
          Open invoices
        </Button>
      </div>
      <ErrorMessage error={sessions.error} />
    </section>
  );
}
