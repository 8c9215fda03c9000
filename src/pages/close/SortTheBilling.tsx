import { useState } from "react";
import { decideOverage } from "../../lib/api/close";
import { useBillableSources } from "../../lib/api/billing";
import { sourcesByClient, sourcesInPeriod } from "../../lib/billable-sources";
import { formatHours, formatShortDate } from "../../lib/format";
import { billingModelLabels } from "../../lib/labels";
import type { PeriodRange } from "../../lib/period";
import type { EntryRecord } from "../../lib/schemas/workspace";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import { DraftBuilder } from "../../components/billing/DraftBuilder";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { SectionHeading } from "../../components/ui/Headings";
import { entriesInPeriod, secondsByTreatment, uncoveredLabel, uncoveredSeconds } from "./close-period";
import { WriteOffDialog } from "./WriteOffDialog";
import { plural } from "../../lib/plural";

const treatmentNotes: Record<string, string> = {
  hourly: "Eligible after review",
  nonbillable: "Included in profitability",
};

interface StepProps {
  period: PeriodRange;
  report: (error: Error | null) => void;
}

export function SortTheBilling({ period, report }: StepProps) {
  const { snapshot } = useWorkspace();
  const sources = useBillableSources();
  const [drafting, setDrafting] = useState<string | null>(null);
  const [writingOff, setWritingOff] = useState<EntryRecord | null>(null);
  const decide = useWorkspaceMutation({
    send: ({ entry, decision }: { entry: EntryRecord; decision: "invoice" | "write_off" }, key) => decideOverage(entry, decision, key),
    report,
  });
  const entries = entriesInPeriod(snapshot.entries, period);
  const overages = entries.filter((entry) => entry.treatment === "overage");
  const inPeriod = sourcesInPeriod(sources.data ?? [], period);
  const rows = sourcesByClient(
    snapshot.clients.map((client) => client.id),
    inPeriod,
  );
  const draftClient = snapshot.clients.find((client) => client.id === drafting);
  return (
    <div className="close-step-body">
      <ul className="close-rows">
        {secondsByTreatment(entries).map(({ treatment, seconds }) => (
          <li key={treatment}>
            <strong>{treatment === "nonbillable" ? "Non-billable" : (billingModelLabels[treatment] ?? treatment)}</strong>
            <span className="mono">{formatHours(seconds)}</span>
            <small className="muted">{treatmentNotes[treatment] ?? "Covered by the agreement; not hourly charges"}</small>
          </li>
        ))}
      </ul>
      {overages.length > 0 ? (
        <ul className="close-rows">
          {overages.map((entry) => {
            const busy = decide.isPending && decide.variables?.entry.id === entry.id;
            return (
              <li key={entry.id} className="panel">
                <span>
                  <strong>{entry.project_name}</strong>
                  {/* Each row is one entry: its own words and day tell two short ones apart. */}
                  <small className="muted" style={{ display: "block" }}>
                    {entry.description.trim() || "No description"} · {formatShortDate(entry.started_at, snapshot.workspace.timezone)}
                  </small>
                  <small className="muted" style={{ display: "block" }}>
                    {uncoveredLabel(uncoveredSeconds(entry))} uncovered · {formatHours(entry.covered_seconds)} already covered
                  </small>
                </span>
                <Button kind="secondary" busy={busy && decide.variables?.decision === "invoice"} disabled={decide.isPending} onClick={() => decide.mutate({ entry, decision: "invoice" })}>
                  Approve hourly overage
                </Button>
                <Button kind="ghost" disabled={decide.isPending} onClick={() => setWritingOff(entry)}>
                  Write off
                </Button>
              </li>
            );
          })}
        </ul>
      ) : null}
      <SectionHeading title="Build the right drafts" />
      <ErrorMessage error={sources.error} />
      {rows.length === 0 ? (
        <EmptyState title="Nothing ready to draft in this period" detail="Review incomplete work, or choose a wider billing period." />
      ) : (
        <ul className="close-rows">
          {rows.map((row) => (
            <li key={row.clientId} className="panel">
              <strong>{snapshot.clients.find((client) => client.id === row.clientId)?.name}</strong>
              <span className="muted">{plural(row.count, "eligible source")}</span>
              <Button kind="secondary" onClick={() => setDrafting(row.clientId)}>
                Choose work
              </Button>
            </li>
          ))}
        </ul>
      )}
      {writingOff ? (
        <WriteOffDialog
          uncovered={uncoveredLabel(uncoveredSeconds(writingOff))}
          projectName={writingOff.project_name}
          busy={decide.isPending}
          error={decide.error}
          onConfirm={() => decide.mutate({ entry: writingOff, decision: "write_off" }, { onSuccess: () => setWritingOff(null) })}
          onClose={() => setWritingOff(null)}
        />
      ) : null}
      {draftClient ? (
        <DraftBuilder
          clientId={draftClient.id}
          clientName={draftClient.name}
          sources={inPeriod.filter((source) => source.client_id === draftClient.id)}
          onClose={() => setDrafting(null)}
        />
      ) : null}
    </div>
  );
}
