import { Clock, TriangleAlert } from "lucide-react";
import { EntryList } from "../../components/entries/EntryList";
import { useEntryDialogs } from "../../components/entries/useEntryDialogs";
import { MetricTile } from "../../components/metrics/MetricTile";
import { ProjectTable } from "../../components/projects/ProjectTable";
import { TimerCard } from "../../components/timer/TimerCard";
import { Monogram } from "../../components/ui/Brand";
import { Button } from "../../components/ui/Button";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { PageHeading, SectionHeading } from "../../components/ui/Headings";
import { Link } from "../../components/ui/Link";
import { WeekChart, WeekChartLegend } from "../../components/week-chart/WeekChart";
import { snoozeNotification } from "../../lib/api/notifications";
import { formatHours, formatLongDate, formatMoney } from "../../lib/format";
import { navigate } from "../../lib/navigation";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { utilisationLine } from "../../lib/utilisation";
import { useWorkspace } from "../../lib/workspace-context";
import { zonedDate } from "../../lib/zoned-date";
import { DevelopmentSummary } from "../../components/development/DevelopmentSummary";
import { greeting } from "./greeting";
import { plural } from "../../lib/plural";

export default function Today() {
  const { snapshot } = useWorkspace();
  const { metrics, workspace } = snapshot;
  const zone = workspace.timezone;
  const entryDialogs = useEntryDialogs();
  const snooze = useWorkspaceMutation({ send: (id: string, key) => snoozeNotification(id, key) });
  const activeProjects = snapshot.projects.filter((project) => project.status === "active").slice(0, 4);

  return (
    <div className="page today">
      <PageHeading
        eyebrow={formatLongDate(snapshot.serverTime, zone)}
        title={greeting(snapshot.user.name, new Date().getHours())}
        description="Your work has value. Keep a good account of it."
        actions={
          <>
            <Button kind="secondary" onClick={() => entryDialogs.addTime()}>
              Add time
            </Button>
            <Button onClick={() => navigate("/close")}>Friday Close</Button>
          </>
        }
      />
      <div className="metric-tiles">
        <MetricTile
          label="TIME TRACKED"
          value={formatHours(metrics.actual_seconds)}
          sub={`${formatHours(metrics.billable_seconds)} billable · this period`}
          to="/time"
        />
        <MetricTile
          label="READY TO BILL"
          accent
          value={formatMoney(metrics.eligible_value)}
          sub="Unbilled hourly work started this period, reviewed or not"
          to="/billing"
        />
        <MetricTile label="AWAITING PAYMENT" value={formatMoney(metrics.outstanding)} sub="All issued outstanding invoices" to="/billing" />
        <MetricTile label="CASH COLLECTED" value={formatMoney(metrics.cash)} sub="Confirmed payments · this period" to="/reports" />
      </div>
      <div className="today-columns">
        <div className="today-main">
          {snapshot.clients.length === 0 ? (
            <section className="notice welcome-notice">
              <h2>Your next good working relationship starts here.</h2>
              <p className="muted">Create a client, add a project, and your timer is ready.</p>
              <Button onClick={() => navigate("/clients")}>Create your first client</Button>
            </section>
          ) : null}
          <TimerCard snapshot={snapshot} />
          <DevelopmentSummary />
          <section aria-labelledby="recent-work">
            <SectionHeading
              title={<span id="recent-work">Your recent work</span>}
              aside={plural(snapshot.entries.length, "entry", "entries")}
              action={{ label: "View all time", onClick: () => navigate("/time") }}
            />
            <EntryList
              entries={snapshot.entries.slice(0, 4)}
              timeZone={zone}
              compact
              onReview={entryDialogs.review}
              onDuplicate={entryDialogs.duplicate}
            />
            <button type="button" className="text-button" onClick={() => entryDialogs.addTime()}>
              Add work you didn’t track
            </button>
          </section>
        </div>
        <aside className="today-side">
          <section className="panel" aria-labelledby="attention">
            <SectionHeading title={<span id="attention">A little attention</span>} aside={String(snapshot.notifications.length)} />
            {snapshot.notifications.length === 0 ? (
              <p className="muted">Nothing needs your attention. A good place to be.</p>
            ) : (
              <ul className="notifications">
                {snapshot.notifications.slice(0, 3).map((notification) => (
                  <li key={notification.id} className="notification">
                    {notification.kind === "warning" ? (
                      <TriangleAlert size={15} className="warning-icon" aria-hidden="true" />
                    ) : (
                      <Clock size={15} aria-hidden="true" />
                    )}
                    <div>
                      <Link href={`/${notification.target}`}>{notification.title}</Link>
                      <p className="muted small">{notification.detail}</p>
                      <button
                        type="button"
                        className="text-button"
                        disabled={snooze.isPending}
                        onClick={() => snooze.mutate(notification.id)}
                      >
                        Later, please
                      </button>
                    </div>
                  </li>
                ))}
              </ul>
            )}
            <ErrorMessage error={snooze.error} />
          </section>
          <section className="panel" aria-labelledby="period-time">
            <SectionHeading title={<span id="period-time">Time across this period</span>} />
            <p className="period-hours">
              <strong className="mono">{formatHours(metrics.actual_seconds)}</strong>
              <span className="muted">{utilisationLine(metrics.utilization)}</span>
            </p>
            <WeekChart from={metrics.from} to={metrics.to} daily={metrics.daily} today={zonedDate(snapshot.serverTime, zone)} />
            <WeekChartLegend />
          </section>
        </aside>
      </div>
      <section aria-labelledby="projects-in-motion">
        <SectionHeading
          title={<span id="projects-in-motion">Projects in motion</span>}
          action={{ label: "All projects", onClick: () => navigate("/projects") }}
        />
        <ProjectTable projects={activeProjects} />
      </section>
      <footer className="page-footer">
        <Monogram />
        <span className="muted"> A good day’s work deserves a clear record.</span>
        <span className="subtle">All amounts in USD</span>
      </footer>
      {entryDialogs.dialogs}
    </div>
  );
}
