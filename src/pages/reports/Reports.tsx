import { useState } from "react";
import { MetricTile } from "../../components/metrics/MetricTile";
import { ProjectTable } from "../../components/projects/ProjectTable";
import { Button } from "../../components/ui/Button";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { PageHeading, SectionHeading } from "../../components/ui/Headings";
import { Modal } from "../../components/ui/Modal";
import { WeekChart, WeekChartLegend } from "../../components/week-chart/WeekChart";
import { exportCsv, type ExportKind } from "../../lib/downloads";
import { formatHours, formatMoney, formatShortDate } from "../../lib/format";
import { navigate } from "../../lib/navigation";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { percentOrDash } from "../../lib/utilisation";
import { useWorkspace } from "../../lib/workspace-context";
import { zonedDate } from "../../lib/zoned-date";
import { DEFINITIONS } from "./definitions";
import { cashLines } from "./money";

function Figure({ label, value, negative = false }: { label: string; value: string; negative?: boolean }) {
  return (
    <div className="figure-row">
      <dt>{label}</dt>
      <dd className={negative ? "mono negative" : "mono"}>{value}</dd>
    </div>
  );
}

export default function Reports() {
  const { snapshot } = useWorkspace();
  const { metrics, workspace } = snapshot;
  const zone = workspace.timezone;
  const [explaining, setExplaining] = useState(false);
  const exporting = useWorkspaceMutation({ send: (kind: ExportKind) => exportCsv(kind), invalidates: [] });
  const liveProjects = snapshot.projects.filter((project) => project.status !== "archived");
  const underquoted = liveProjects.filter((project) => project.underquote > 0);

  return (
    <div className="page reports">
      <PageHeading
        eyebrow="KNOW WHAT YOUR WORK EARNS"
        title="The honest numbers."
        description={`${formatShortDate(metrics.from, "UTC")} through ${formatShortDate(metrics.to, "UTC")} (exclusive) · ${zone}`}
        actions={
          <>
            <Button kind="secondary" onClick={() => setExplaining(true)}>
              How it’s calculated
            </Button>
            <Button busy={exporting.isPending && exporting.variables === "payments"} onClick={() => exporting.mutate("payments")}>
              Export cash records
            </Button>
          </>
        }
      />
      <ErrorMessage error={exporting.error} />
      <div className="metric-tiles">
        <MetricTile label="CASH COLLECTED" value={formatMoney(metrics.cash)} sub="Confirmed receipts · selected period" to="/billing" />
        <MetricTile label="INVOICES ISSUED" value={formatMoney(metrics.issued_value)} sub="Issued totals · selected period" to="/billing" />
        <MetricTile
          label="UNBILLED HOURLY VALUE"
          accent
          value={formatMoney(metrics.eligible_value)}
          sub="Unallocated work starting in period"
          to="/time"
        />
        <MetricTile
          label="TIME UTILIZATION"
          value={percentOrDash(metrics.utilization)}
          sub={`${formatHours(metrics.billable_seconds)} billable / ${formatHours(metrics.actual_seconds)} total`}
          to="/time"
        />
      </div>
      <div className="report-columns">
        <section className="panel" aria-labelledby="where-time-went">
          <SectionHeading
            title={<span id="where-time-went">Where the time went</span>}
            action={{ label: "Open time records", onClick: () => navigate("/time") }}
          />
          <WeekChart from={metrics.from} to={metrics.to} daily={metrics.daily} today={zonedDate(snapshot.serverTime, zone)} />
          <WeekChartLegend />
          <dl className="figures">
            <Figure label="Billable project effort" value={formatHours(metrics.billable_seconds)} />
            <Figure label="Non-billable effort" value={formatHours(metrics.actual_seconds - metrics.billable_seconds)} />
            <Figure
              label="Capacity utilization · billable of planned capacity"
              value={metrics.capacity_utilization === null ? "Weekly capacity needed" : percentOrDash(metrics.capacity_utilization)}
            />
          </dl>
          <p className="fine-print">Covered project effort counts toward billable utilization, without becoming an hourly invoice.</p>
        </section>
        <section className="panel" aria-labelledby="follow-money">
          <SectionHeading
            title={<span id="follow-money">Follow the money</span>}
            action={{ label: "Open billing", onClick: () => navigate("/billing") }}
          />
          <dl className="figures">
            {cashLines(metrics).map((line) => (
              <Figure key={line.label} label={line.label} value={formatMoney(line.cents, true)} negative={line.cents < 0} />
            ))}
          </dl>
          <p className="fine-print">
            Cash can include taxes and prepaid purchases. It is not the same as earned service revenue. Unknown provider fees are
            excluded.
          </p>
          <Button
            kind="ghost"
            busy={exporting.isPending && exporting.variables === "adjustments"}
            onClick={() => exporting.mutate("adjustments")}
          >
            Export adjustments
          </Button>
        </section>
      </div>
      {underquoted.map((project) => (
        <section key={project.id} className="notice observation" aria-label={`${project.name} took more of you than planned.`}>
          <p className="eyebrow">A USEFUL OBSERVATION</p>
          <h2>{project.name} took more of you than planned.</h2>
          <p>
            This {formatMoney(project.fee)} project took {formatHours(project.actual_seconds)}.{" "}
            {project.status === "completed" && project.realized_rate !== null
              ? `Collected service value works out to ${formatMoney(project.realized_rate)}/hour.`
              : "The project is still in progress."}{" "}
            {project.target_rate === null ? null : `Your target is ${formatMoney(project.target_rate)}/hour.`}
          </p>
          <button type="button" className="text-button" onClick={() => navigate(`/projects/${project.id}`)}>
            Look at the work behind it
          </button>
        </section>
      ))}
      <section aria-labelledby="working-work">
        <SectionHeading title={<span id="working-work">Which work is working for you?</span>} aside="Project lifetime · all effort" />
        <ProjectTable projects={liveProjects} />
      </section>
      <section aria-labelledby="contribution">
        <SectionHeading title={<span id="contribution">Estimated contribution</span>} aside="Project lifetime" />
        <ul className="contribution-list">
          {liveProjects.map((project) => (
            <li key={project.id} className="row">
              <strong>{project.name}</strong>
              <span className="muted">
                {project.cost_rate === null ? "Cost rate needed" : `${formatMoney(project.cost_rate)}/h estimated labor`}
              </span>
              <span className={project.contribution !== null && project.contribution < 0 ? "mono negative" : "mono"}>
                {project.contribution === null ? "—" : formatMoney(project.contribution)}
              </span>
              <span className="mono">{percentOrDash(project.contribution_margin)}</span>
            </li>
          ))}
        </ul>
      </section>
      {explaining ? (
        <Modal
          wide
          title="Numbers you can explain"
          description="Financial calculations use integer cents and exact rational arithmetic on the server."
          onClose={() => setExplaining(false)}
        >
          <dl className="definitions">
            {DEFINITIONS.map(([term, definition]) => (
              <div key={term}>
                <dt>{term}</dt>
                <dd>{definition}</dd>
              </div>
            ))}
          </dl>
        </Modal>
      ) : null}
    </div>
  );
}
