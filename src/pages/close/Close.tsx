import { useMemo, useState } from "react";
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { Check } from "lucide-react";
import { saveClose, type CloseProgress } from "../../lib/api/close";
import { deviceTimeZone } from "../../lib/format";
import type { PeriodRange } from "../../lib/period";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { snapshotQueryOptions } from "../../lib/api/snapshot";
import { useWorkspace, WorkspaceContext } from "../../lib/workspace-context";
import { InvoiceTable } from "../../components/billing/InvoiceTable";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { Field } from "../../components/ui/Field";
import { PageHeading } from "../../components/ui/Headings";
import "../../components/billing/billing.css";
import { CheckTheWork } from "./CheckTheWork";
import { closePeriod, entriesInPeriod, needsReview, savedClose, STEP_COUNT, stepLabel } from "./close-period";
import { SortTheBilling } from "./SortTheBilling";

const STEPS = [
  { name: "Check the work", subtitle: "Catch the loose ends before they become billing questions." },
  { name: "Sort the billing", subtitle: "Separate time spent from money ready to bill." },
  { name: "Review each draft", subtitle: "One client at a time. One clear, explicit approval." },
  { name: "Follow it through", subtitle: "A sent invoice is a beginning. Confirmed payment closes the loop." },
] as const;

const DAY = /^\d{4}-\d{2}-\d{2}$/;

/** "/close": the guided review of one billing period, resumable on any day. */
export default function Close() {
  const workspace = useWorkspace();
  const [period, setPeriod] = useState<PeriodRange>(() => closePeriod(deviceTimeZone()));
  // The period's own snapshot, so its entries are all there whatever the
  // report period of the other screens.
  const valid = DAY.test(period.from) && DAY.test(period.to) && period.from < period.to;
  const own = useQuery({ ...snapshotQueryOptions(period), enabled: valid, placeholderData: keepPreviousData });
  const value = useMemo(() => (own.data ? { ...workspace, snapshot: own.data } : null), [workspace, own.data]);
  // Counting the period's work from another period's entries would mislead.
  if (!value) {
    return own.error ? <ErrorMessage error={own.error} /> : <div className="screen-loading" aria-hidden="true" />;
  }
  return (
    <WorkspaceContext.Provider value={value}>
      <CloseSteps period={period} setPeriod={setPeriod} />
    </WorkspaceContext.Provider>
  );
}

interface CloseStepsProps {
  period: PeriodRange;
  setPeriod: (change: (period: PeriodRange) => PeriodRange) => void;
}

function CloseSteps({ period, setPeriod }: CloseStepsProps) {
  const { snapshot } = useWorkspace();
  const [opening] = useState(() => savedClose(snapshot.closes, period));
  const [step, setStep] = useState(opening?.step ?? 0);
  const [notes, setNotes] = useState(opening?.notes ?? "");
  const [error, setError] = useState<Error | null>(null);
  // What the last confirmed save did, said under the buttons until the next one starts.
  const [saved, setSaved] = useState<string | null>(null);
  // The step on screen moves only once its save is confirmed.
  const save = useWorkspaceMutation({
    send: (progress: CloseProgress, key) => saveClose(progress, key),
    onSuccess: (_result, progress) => {
      setStep(progress.step);
      setSaved(progress.step === STEP_COUNT - 1 ? "This close is saved. Nicely done." : "Progress saved.");
    },
    report: (failure) => {
      setError(failure);
      setSaved(null);
    },
  });
  const moveTo = (target: number) => save.mutate({ ...period, step: target, notes });
  const current = STEPS[step] ?? STEPS[0];
  const last = step === STEP_COUNT - 1;
  const timeZone = snapshot.workspace.timezone;
  // "Check the work" is done only once nothing in the period waits for review.
  const workChecked = !entriesInPeriod(snapshot.entries, period).some(needsReview);
  const done = (index: number) => index < step && (index > 0 || workChecked);
  return (
    <div className="page close">
      <PageHeading
        eyebrow="AVAILABLE ANY DAY OF THE WEEK"
        title="Friday Close."
        description="A small ritual. A clearer head. A properly closed kes."
        actions={<Badge status="paid" label="Progress saved to your workspace" />}
      />
      <div className="close-layout">
        <aside className="panel">
          <p className="eyebrow">BILLING PERIOD</p>
          <Field label="From">
            <input type="date" required value={period.from} onChange={(event) => setPeriod((p) => ({ ...p, from: event.target.value }))} />
          </Field>
          <Field label="Until · exclusive">
            <input type="date" required value={period.to} onChange={(event) => setPeriod((p) => ({ ...p, to: event.target.value }))} />
          </Field>
          <ol className="close-steps">
            {STEPS.map((item, index) => (
              <li key={item.name}>
                <button
                  type="button"
                  className={index === step ? "close-step active" : "close-step"}
                  aria-current={index === step ? "step" : undefined}
                  disabled={save.isPending}
                  onClick={() => moveTo(index)}
                >
                  <span className="mono" aria-hidden="true">
                    {done(index) ? <Check size={14} /> : String(index + 1).padStart(2, "0")}
                  </span>
                  {item.name}
                </button>
              </li>
            ))}
          </ol>
          <strong>Your approval is the boundary.</strong>
          <p className="muted small">No invoice is sent and no payment is collected until you review the exact action.</p>
        </aside>
        <section aria-labelledby="close-step">
          <p className="eyebrow">{stepLabel(step)}</p>
          <h2 id="close-step">{current.name}</h2>
          <p className="muted">{current.subtitle}</p>
          {step === 0 ? <CheckTheWork period={period} report={setError} /> : null}
          {step === 1 ? <SortTheBilling period={period} report={setError} /> : null}
          {step === 2 ? (
            <>
              <InvoiceTable
                invoices={snapshot.invoices.filter((invoice) => invoice.issuance_state === "local" || invoice.issuance_state === "queued")}
                timeZone={timeZone}
              />
              <p className="muted small">
                Open each draft to inspect its source trail, client-facing descriptions, total, and collection action. Approvals are
                bound to that exact revision.
              </p>
            </>
          ) : null}
          {step === 3 ? (
            <>
              <InvoiceTable
                invoices={snapshot.invoices.filter((invoice) => invoice.issuance_state === "issued").slice(0, 12)}
                timeZone={timeZone}
              />
              <p className="muted small">Only provider-confirmed payments appear as cash collected.</p>
            </>
          ) : null}
          <Field label="A note for when you return">
            <textarea rows={3} maxLength={4000} placeholder="Anything to pick up next time…" value={notes} onChange={(event) => setNotes(event.target.value)} />
          </Field>
          <ErrorMessage error={error} />
          {/* Always present, so screen readers hear the note when it appears. */}
          <p className={saved ? "save-note" : "sr-only"} role="status">
            {saved ? (
              <>
                <Check size={14} aria-hidden="true" /> {saved}
              </>
            ) : null}
          </p>
          <div className="button-row">
            <Button kind="secondary" busy={save.isPending && save.variables?.step === step} disabled={save.isPending} onClick={() => moveTo(step)}>
              Save progress
            </Button>
            {last ? (
              <Button busy={save.isPending} onClick={() => moveTo(STEP_COUNT - 1)}>
                Save this close
              </Button>
            ) : (
              <Button busy={save.isPending && save.variables?.step === step + 1} disabled={save.isPending} onClick={() => moveTo(step + 1)}>
                Continue
              </Button>
            )}
          </div>
        </section>
      </div>
    </div>
  );
}
