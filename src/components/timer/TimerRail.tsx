import { Pause, Play, Square } from "lucide-react";
import { formatClock } from "../../lib/format";
import { navigate } from "../../lib/navigation";
import { errorMessage } from "../../lib/request-error";
import type { WorkspaceSnapshot } from "../../lib/schemas/workspace";
import { IconButton } from "../ui/Button";
import { TimerAnnouncer } from "./TimerAnnouncer";
import { useElapsed } from "./useElapsed";
import { useTimerChange } from "./useTimerChange";

export function TimerRail({ snapshot }: { snapshot: Pick<WorkspaceSnapshot, "timer" | "serverTime"> }) {
  return (
    <>
      <TimerAnnouncer timer={snapshot.timer} />
      <RailControls snapshot={snapshot} />
    </>
  );
}

function RailControls({ snapshot }: { snapshot: Pick<WorkspaceSnapshot, "timer" | "serverTime"> }) {
  const { timer, serverTime } = snapshot;
  const change = useTimerChange();
  const elapsed = useElapsed(timer, serverTime);

  if (!timer) {
    return (
      <div className="timer-rail">
        <span className="live-dot" aria-hidden="true" />
        <span className="muted">No timer running</span>
        <button type="button" className="text-button" onClick={() => navigate("/today")}>
          Start something
        </button>
      </div>
    );
  }
  const running = timer.state === "running";
  return (
    <div className="timer-rail active">
      <span className={running ? "live-dot lit" : "live-dot"} aria-hidden="true" />
      <span className="rail-names">
        <strong>{timer.project_name}</strong>
        <span className="muted">{timer.client_name}</span>
      </span>
      <span className="clock">{formatClock(elapsed)}</span>
      <IconButton
        label={running ? "Pause timer" : "Resume timer"}
        busy={change.isPending}
        onClick={() => change.mutate({ action: running ? "pause" : "resume", version: timer.version })}
      >
        {running ? <Pause size={14} aria-hidden="true" /> : <Play size={14} aria-hidden="true" />}
      </IconButton>
      <IconButton
        label="Stop timer"
        busy={change.isPending}
        onClick={() => change.mutate({ action: "stop", version: timer.version })}
      >
        <Square size={12} aria-hidden="true" />
      </IconButton>
      {change.isError ? (
        <span className="rail-error" role="alert">
          {errorMessage(change.error)}
        </span>
      ) : null}
    </div>
  );
}
