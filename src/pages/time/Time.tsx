import { useMemo, useState } from "react";
import { Download, Search } from "lucide-react";
import { EntryList } from "../../components/entries/EntryList";
import { useEntryDialogs } from "../../components/entries/useEntryDialogs";
import { TimerNotice } from "../../components/timer/TimerNotice";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { PageHeading } from "../../components/ui/Headings";
import { exportCsv } from "../../lib/downloads";
import { formatHours } from "../../lib/format";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import type { EntryRecord } from "../../lib/schemas/workspace";
import { useWorkspace } from "../../lib/workspace-context";
import { MarkAllReviewedDialog } from "./MarkAllReviewedDialog";
import { SplitEntryDialog } from "./SplitEntryDialog";
import { Tabs } from "../../components/ui/Tabs";
import { canSplit } from "./split";
import { bulkReviewable, groupByDay, inTab, matchesSearch, TIME_TABS, type TimeTab } from "./time-view";
import { plural } from "../../lib/plural";

type SplitTarget = Parameters<typeof SplitEntryDialog>[0]["entry"];

export default function Time() {
  const { snapshot } = useWorkspace();
  const { timer, workspace } = snapshot;
  const zone = workspace.timezone;
  const [tab, setTab] = useState<TimeTab>("all");
  const [search, setSearch] = useState("");
  const [splitting, setSplitting] = useState<SplitTarget | null>(null);
  // The entries the confirmation names, kept as they were when it opened.
  const [confirmingReview, setConfirmingReview] = useState<EntryRecord[] | null>(null);
  const entryDialogs = useEntryDialogs();
  const exportTime = useWorkspaceMutation({ send: () => exportCsv("time"), invalidates: [] });

  const shown = useMemo(
    () => snapshot.entries.filter((entry) => inTab(entry, tab) && matchesSearch(entry, search)),
    [snapshot.entries, tab, search],
  );
  const days = useMemo(() => groupByDay(shown, zone), [shown, zone]);
  const reviewable = tab === "review" ? bulkReviewable(shown) : [];

  return (
    <div className="page time">
      <PageHeading
        eyebrow="THE WORK, ACCOUNTED FOR"
        title="Time well recorded."
        description="A clear record of where your attention went."
        actions={
          <>
            <Button
              kind="secondary"
              busy={exportTime.isPending}
              icon={<Download size={14} aria-hidden="true" />}
              onClick={() => exportTime.mutate()}
            >
              Export
            </Button>
            <Button onClick={() => entryDialogs.addTime()}>Add time</Button>
          </>
        }
      />
      <ErrorMessage error={exportTime.error} />
      <TimerNotice timer={timer} />
      <Tabs
        label="Time filters"
        tabs={TIME_TABS}
        selected={tab}
        onSelect={setTab}
        toolbarClassName="time-toolbar"
        aside={
          <>
            {reviewable.length > 0 ? (
              <Button kind="secondary" onClick={() => setConfirmingReview(reviewable)}>
                Mark all reviewed
              </Button>
            ) : null}
            <label className="search-box">
              <Search size={14} aria-hidden="true" />
              <input
                type="search"
                aria-label="Search time"
                placeholder="Find some work…"
                value={search}
                onChange={(event) => setSearch(event.target.value)}
              />
            </label>
          </>
        }
      >
        {days.length === 0 ? (
          <EmptyState
            title="Nothing in this view"
            detail="Your next bit of work will find a home here."
            action={<Button onClick={() => entryDialogs.addTime()}>Add time</Button>}
          />
        ) : (
          days.map((day) => (
            <section key={day.date} className="panel day-panel" aria-label={day.label}>
              <header className="day-heading">
                <h2>{day.label}</h2>
                <span className="mono muted">{formatHours(day.totalSeconds)}</span>
              </header>
              <EntryList
                entries={day.entries}
                timeZone={zone}
                onReview={entryDialogs.review}
                onDuplicate={entryDialogs.duplicate}
                onSplit={setSplitting}
                canSplit={canSplit}
              />
            </section>
          ))
        )}
      </Tabs>
      <p className="fine-print">
        Dates shown in {zone}. Actual seconds are preserved.{" "}
        {workspace.rounding_minutes > 0
          ? `Billing rounds each entry up to ${plural(workspace.rounding_minutes, "minute")}.`
          : "No billing-time rounding."}{" "}
        Entries allocated to invoices are locked.
      </p>
      {confirmingReview ? <MarkAllReviewedDialog entries={confirmingReview} onClose={() => setConfirmingReview(null)} /> : null}
      {splitting ? <SplitEntryDialog key={splitting.id} entry={splitting} onClose={() => setSplitting(null)} /> : null}
      {entryDialogs.dialogs}
    </div>
  );
}
