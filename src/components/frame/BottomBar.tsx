import { navigate } from "../../lib/navigation";
import type { WorkspaceSnapshot } from "../../lib/schemas/workspace";
import { TimerRail } from "../timer/TimerRail";
import { plural } from "../../lib/plural";

export function BottomBar({ snapshot }: { snapshot: WorkspaceSnapshot }) {
  const pending = snapshot.suggestions.filter((suggestion) => suggestion.status === "pending").length;
  return (
    <footer className="bottom-bar">
      <TimerRail snapshot={snapshot} />
      {pending > 0 ? (
        <button type="button" className="text-button suggestions" onClick={() => navigate("/close")}>
          {plural(pending, "commit suggestion")}
        </button>
      ) : (
        <span className="muted bottom-note">Your work, thoughtfully accounted for.</span>
      )}
      <span className="muted time-zone">{snapshot.workspace.timezone}</span>
    </footer>
  );
}
