import { useState, type FormEvent } from "react";
import { TriangleAlert } from "lucide-react";
import { EntryList } from "../../components/entries/EntryList";
import { useEntryDialogs } from "../../components/entries/useEntryDialogs";
import { MetricTile } from "../../components/metrics/MetricTile";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { PageHeading, SectionHeading } from "../../components/ui/Headings";
import { createTask, setProjectStatus, setTaskCompleted, } from "../../lib/api/work";
import { SplitMilestoneDialog } from "../../components/billing/BillingChangeDialogs";
import { setMilestoneReady } from "../../lib/api/billing";
import type { MilestoneRecord } from "../../lib/schemas/workspace";
import { BucketDialog, ScheduleDialog } from "./AgreementDialogs";
import { ProjectDialog } from "./ProjectDialog";
import type { ProjectStatus } from "../../lib/schemas/common";
import { formatHours, formatMoney } from "../../lib/format";
import { billingModelLabels } from "../../lib/labels";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import { takesFee } from "./project-form";

export default function ProjectDetail({ id }: { id: string }) {
  const { snapshot } = useWorkspace();
  const entryDialogs = useEntryDialogs();
  const [taskTitle, setTaskTitle] = useState("");
  const [dialog, setDialog] = useState<"edit" | "bucket" | "schedule" | MilestoneRecord | null>(null);
  const ready = useWorkspaceMutation({
    send: ({ milestoneId, on }: { milestoneId: string; on: boolean }, key) => setMilestoneReady(milestoneId, on, key),
  });
  const status = useWorkspaceMutation({ send: (next: ProjectStatus, key) => setProjectStatus(id, next, key) });
  const tick = useWorkspaceMutation({
    send: ({ taskId, completed }: { taskId: string; completed: boolean }, key) => setTaskCompleted(taskId, completed, key),
  });
  const addTask = useWorkspaceMutation({
    send: (title: string, key) => createTask(id, title, key),
    onSuccess: () => setTaskTitle(""),
  });

  const project = snapshot.projects.find((candidate) => candidate.id === id);
  if (!project) {
    return (
      <div className="page">
        <EmptyState title="Project not found" detail="This project isn’t in your workspace." />
      </div>
    );
  }
  const model = billingModelLabels[project.model] ?? project.model;
  const entries = snapshot.entries.filter((entry) => entry.project_id === id).slice(0, 15);
  const tasks = snapshot.tasks.filter((task) => task.project_id === id);
  const milestones = snapshot.milestones.filter((milestone) => milestone.project_id === id);
  const repositories = snapshot.repositories.filter((repository) => repository.project_id === id);
  const rateOrFee = takesFee(project.model) ? project.fee : (project.rate ?? snapshot.workspace.default_rate);

  const submitTask = (event: FormEvent) => {
    event.preventDefault();
    if (taskTitle.trim()) addTask.mutate(taskTitle.trim());
  };

  return (
    <div className="page project-detail">
      <PageHeading
        eyebrow={`${project.client_name} / ${model}`}
        title={project.name}
        description={project.description || undefined}
        actions={
          <>
            <Button onClick={() => entryDialogs.addTime(project.id)}>Add time</Button>
            <Button kind="secondary" onClick={() => setDialog("edit")}>
              Edit project
            </Button>
            {project.model === "prepaid" ? (
              <Button kind="secondary" onClick={() => setDialog("bucket")}>
                New hours bucket
              </Button>
            ) : null}
            {project.model === "support" ? (
              <Button kind="secondary" onClick={() => setDialog("schedule")}>
                New schedule
              </Button>
            ) : null}
          </>
        }
      />
      <div className="metric-tiles">
        <MetricTile
          label="TIME INVESTED"
          value={formatHours(project.actual_seconds)}
          sub={`${formatHours(project.billable_seconds)} billable · all time`}
          to="/time"
        />
        <MetricTile
          label="COLLECTED SERVICE / HOUR"
          value={project.realized_rate === null ? "—" : formatMoney(project.realized_rate)}
          sub="Collected service allocated / all effort"
          to="/reports"
        />
        <MetricTile label="CASH COLLECTED" value={formatMoney(project.cash ?? 0)} sub="Invoice-attributed cash · all time" to="/billing" />
        <MetricTile
          label="ESTIMATED CONTRIBUTION"
          value={project.contribution === null ? "—" : formatMoney(project.contribution)}
          sub={project.cost_rate === null ? "Cost rate needed" : `${formatMoney(project.cost_rate)}/h labor assumption · all time`}
          to="/reports"
        />
      </div>
      {project.model === "fixed" && project.underquote > 0 ? (
        <section className="notice warning-notice" role="status">
          <TriangleAlert size={16} aria-hidden="true" />
          <div>
            <strong>Your target deserves a closer look.</strong>
            <p className="muted">
              This {formatMoney(project.fee)} project took {formatHours(project.actual_seconds)}. {formatMoney(project.underquote)} below
              the fee implied by your {formatMoney(project.target_rate ?? 0)}/hour target.
            </p>
          </div>
        </section>
      ) : null}
      <div className="project-columns">
        <section aria-labelledby="work-history">
          <SectionHeading title={<span id="work-history">Work history</span>} aside="All time" />
          <EntryList
            entries={entries}
            timeZone={snapshot.workspace.timezone}
            compact
            onReview={entryDialogs.review}
            onDuplicate={entryDialogs.duplicate}
          />
        </section>
        <div className="project-side">
          <section className="panel" aria-labelledby="things-to-do">
            <SectionHeading title={<span id="things-to-do">A few things to do</span>} />
            <ul className="task-list">
              {tasks.map((task) => (
                <li key={task.id}>
                  <label className={task.completed_at ? "checkbox done" : "checkbox"}>
                    <input
                      type="checkbox"
                      checked={task.completed_at !== null}
                      disabled={tick.isPending}
                      onChange={(event) => tick.mutate({ taskId: task.id, completed: event.target.checked })}
                    />
                    {task.title}
                  </label>
                </li>
              ))}
            </ul>
            <form className="inline-form" onSubmit={submitTask}>
              <input
                aria-label="New task"
                placeholder="Add a lightweight task…"
                maxLength={200}
                value={taskTitle}
                onChange={(event) => setTaskTitle(event.target.value)}
              />
              <Button type="submit" kind="secondary" busy={addTask.isPending}>
                Create task
              </Button>
            </form>
            <ErrorMessage error={tick.error ?? addTask.error} />
          </section>
          <section className="panel" aria-labelledby="agreement">
            <SectionHeading title={<span id="agreement">The agreement</span>} />
            <dl className="figures">
              <div className="figure-row">
                <dt>Model</dt>
                <dd>{model}</dd>
              </div>
              <div className="figure-row">
                <dt>Rate / fee</dt>
                <dd className="mono">{formatMoney(rateOrFee)}</dd>
              </div>
              <div className="figure-row">
                <dt>Estimated effort</dt>
                <dd>{project.estimate_seconds === null ? "Not set" : formatHours(project.estimate_seconds)}</dd>
              </div>
              <div className="figure-row">
                <dt>Status</dt>
                <dd>{project.status}</dd>
              </div>
            </dl>
            {milestones.length > 0 ? (
              <ul className="plain-list milestones">
                {milestones.map((milestone) => (
                  <li key={milestone.id}>
                    <label className="checkbox">
                      <input
                        type="checkbox"
                        checked={milestone.ready}
                        disabled={milestone.invoice_id !== null || ready.isPending}
                        onChange={(event) => ready.mutate({ milestoneId: milestone.id, on: event.target.checked })}
                      />
                      {milestone.title} · {formatMoney(milestone.amount, true)}
                    </label>
                    {milestone.invoice_id === null ? (
                      <button type="button" className="text-button" onClick={() => setDialog(milestone)}>
                        Divide into milestones
                      </button>
                    ) : null}
                  </li>
                ))}
              </ul>
            ) : null}
            <ErrorMessage error={ready.error} />
            {repositories.length > 0 ? (
              <ul className="plain-list repositories">
                {repositories.map((repository) => (
                  <li key={repository.id} className="mono small">
                    {repository.identity}
                  </li>
                ))}
              </ul>
            ) : null}
          </section>
        </div>
      </div>
      <section className="archive-note">
        <p className="muted">Completing or archiving a project pauses its schedules. History and outstanding balances are preserved.</p>
        <ErrorMessage error={status.error} />
        <div className="button-row">
          <Button
            kind="secondary"
            busy={status.isPending && status.variables !== "archived"}
            disabled={status.isPending}
            onClick={() => status.mutate(project.status === "active" ? "completed" : "active")}
          >
            {project.status === "active" ? "Mark completed" : "Reopen project"}
          </Button>
          <Button
            kind="ghost"
            busy={status.isPending && status.variables === "archived"}
            disabled={project.status === "archived" || status.isPending}
            onClick={() => status.mutate("archived")}
          >
            Archive
          </Button>
        </div>
      </section>
      {entryDialogs.dialogs}
      {dialog === "edit" ? <ProjectDialog project={project} onClose={() => setDialog(null)} /> : null}
      {dialog === "bucket" ? <BucketDialog project={project} onClose={() => setDialog(null)} /> : null}
      {dialog === "schedule" ? <ScheduleDialog project={project} onClose={() => setDialog(null)} /> : null}
      {dialog !== null && typeof dialog === "object" ? <SplitMilestoneDialog milestone={dialog} onClose={() => setDialog(null)} /> : null}
    </div>
  );
}
