import { useState, type KeyboardEvent } from "react";
import { Pause, Play, Square, TriangleAlert } from "lucide-react";
import { formatClock } from "../../lib/format";
import { shortcutLabel } from "../../lib/shortcut-keys";
import { workableProjects } from "../../lib/workable-projects";
import { navigate } from "../../lib/navigation";
import type { WorkspaceSnapshot } from "../../lib/schemas/workspace";
import { Button, IconButton } from "../ui/Button";
import { ErrorMessage } from "../ui/ErrorMessage";
import { isLongSession } from "./elapsed";
import { useElapsed } from "./useElapsed";
import { useTimerChange } from "./useTimerChange";

type CardSnapshot = Pick<WorkspaceSnapshot, "timer" | "serverTime" | "projects" | "tasks" | "clients">;

export function TimerCard({ snapshot }: { snapshot: CardSnapshot }) {
  const { timer, serverTime } = snapshot;
  const activeProjects = workableProjects(snapshot);
  const [projectId, setProjectId] = useState(() => timer?.project_id ?? activeProjects[0]?.id ?? "");
  const [description, setDescription] = useState("");
  const [taskId, setTaskId] = useState("");
  const [billable, setBillable] = useState(true);
  // The card follows the server's timer: a timer started elsewhere selects its
  // project, and a stop (here or elsewhere) clears what was typed for the last one.
  const [followedTimer, setFollowedTimer] = useState(timer?.id ?? null);
  if ((timer?.id ?? null) !== followedTimer) {
    setFollowedTimer(timer?.id ?? null);
    if (timer) {
      setProjectId(timer.project_id);
    } else {
      setDescription("");
      setTaskId("");
      setBillable(true);
    }
  }
  const change = useTimerChange();
  const elapsed = useElapsed(timer, serverTime);

  const running = timer?.state === "running";
  const paused = timer?.state === "paused";
  const openTasks = snapshot.tasks.filter((task) => task.project_id === projectId && !task.completed_at);
  const busy = change.isPending;

  const eyebrow = running ? "ON THE CLOCK" : paused ? "TAKE A BREATHER" : "MAKE TIME FOR GOOD WORK";
  const faceNote = running ? "Keeps time across devices" : paused ? "Paused · your time is safe" : "Ready when you are";

  const start = () =>
    change.mutate({ action: "start", projectId, taskId: taskId || null, description, billable });

  // Command or Control + Enter anywhere in the card starts the timer, or stops the one that runs.
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Enter" || !(event.metaKey || event.ctrlKey) || event.altKey || event.shiftKey || busy) return;
    event.preventDefault();
    if (timer) change.mutate({ action: "stop", version: timer.version });
    else if (projectId) start();
  };

  return (
    <section className={timer ? "timer-card running" : "timer-card"} aria-label="Work timer" onKeyDown={onKeyDown}>
      <div className="timer-top">
        <span className={running ? "live-dot lit" : "live-dot"} aria-hidden="true" />
        <span className="eyebrow">{eyebrow}</span>
        <kbd className="key-hint" title={timer ? "Stop the timer" : "Start the timer"}>
          {shortcutLabel(["mod", "enter"])}
        </kbd>
      </div>
      <div className="timer-context">
        <p className="timer-client">{timer ? timer.client_name : "A little focus goes a long way."}</p>
        <h2>{timer ? timer.project_name : "What are you working on?"}</h2>
        {timer ? (
          <p className="timer-description">{timer.description || "Add a description when you review this work."}</p>
        ) : (
          <input
            type="text"
            className="timer-description-input"
            aria-label="Timer description"
            placeholder="Give this session a little context…"
            value={description}
            maxLength={2000}
            onChange={(event) => setDescription(event.target.value)}
          />
        )}
      </div>
      <div className="timer-face">
        <span className="clock" role="timer" aria-live="off">
          {formatClock(elapsed)}
        </span>
        <span className="timer-face-note">{faceNote}</span>
      </div>
      <div className="timer-controls">
        <select
          aria-label="Timer project"
          value={projectId}
          onChange={(event) => {
            setProjectId(event.target.value);
            setTaskId("");
          }}
        >
          <option value="" disabled>
            Select a project
          </option>
          {activeProjects.map((project) => (
            <option key={project.id} value={project.id}>
              {project.client_name} / {project.name}
            </option>
          ))}
        </select>
        {timer && projectId && projectId !== timer.project_id ? (
          <Button
            kind="secondary"
            busy={busy}
            onClick={() =>
              change.mutate({
                action: "switch",
                projectId,
                taskId: taskId || null,
                description,
                billable,
                version: timer.version,
              })
            }
          >
            Switch
          </Button>
        ) : null}
        {timer ? (
          <>
            <IconButton
              label={running ? "Pause timer" : "Resume timer"}
              busy={busy}
              onClick={() => change.mutate({ action: running ? "pause" : "resume", version: timer.version })}
            >
              {running ? <Pause size={16} aria-hidden="true" /> : <Play size={16} aria-hidden="true" />}
            </IconButton>
            <IconButton
              label="Stop timer"
              className="stop"
              busy={busy}
              onClick={() => change.mutate({ action: "stop", version: timer.version })}
            >
              <Square size={14} aria-hidden="true" />
            </IconButton>
          </>
        ) : (
          <Button busy={busy} disabled={!projectId} onClick={start} icon={<Play size={14} aria-hidden="true" />}>
            Start timer
          </Button>
        )}
      </div>
      {!timer ? (
        <div className="timer-options">
          <label className="checkbox">
            <input type="checkbox" checked={billable} onChange={(event) => setBillable(event.target.checked)} />
            Billable work
          </label>
          {openTasks.length > 0 ? (
            <select aria-label="Timer task" value={taskId} onChange={(event) => setTaskId(event.target.value)}>
              <option value="">No task</option>
              {openTasks.map((task) => (
                <option key={task.id} value={task.id}>
                  {task.title}
                </option>
              ))}
            </select>
          ) : null}
        </div>
      ) : null}
      {isLongSession(elapsed) ? (
        <button type="button" className="long-session" onClick={() => navigate("/time")}>
          <TriangleAlert size={14} aria-hidden="true" />
          A long session. Take a moment to check the end time.
        </button>
      ) : null}
      <ErrorMessage error={change.error} />
    </section>
  );
}
