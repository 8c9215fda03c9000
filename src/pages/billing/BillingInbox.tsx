import { useState } from "react";
import { TriangleAlert } from "lucide-react";
import { sourcesByClient } from "../../lib/billable-sources";
import { formatMoney } from "../../lib/format";
import { isSettled } from "../../lib/invoice-status";
import { navigate } from "../../lib/navigation";
import type { BillableSource } from "../../lib/schemas/billing";
import { useWorkspace } from "../../lib/workspace-context";
import { DraftBuilder } from "../../components/billing/DraftBuilder";
import { InvoiceTable } from "../../components/billing/InvoiceTable";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { SectionHeading } from "../../components/ui/Headings";
import { ClientAvatar } from "../clients/ClientAvatar";
import { plural } from "../../lib/plural";


export function BillingInbox({ sources, error }: { sources: readonly BillableSource[] | undefined; error: unknown }) {
  const { snapshot } = useWorkspace();
  const [drafting, setDrafting] = useState<string | null>(null);
  const all = sources ?? [];
  const rows = sourcesByClient(
    snapshot.clients.map((client) => client.id),
    all,
  );
  const clientOf = (id: string) => snapshot.clients.find((client) => client.id === id);
  const open = snapshot.invoices.filter((invoice) => invoice.issuance_state !== "void" && !isSettled(invoice.collection_state));
  const draftClient = drafting === null ? undefined : clientOf(drafting);
  return (
    <>
      <section aria-labelledby="ready-for-draft">
        <SectionHeading title={<span id="ready-for-draft">Ready for a draft</span>} aside={plural(all.length, "eligible source")} />
        <ErrorMessage error={error} />
        {rows.length === 0 ? (
          <EmptyState
            title="Your billing slate is clear"
            detail="Review time entries or mark a fixed milestone ready to bring work into this inbox."
          />
        ) : (
          <ul className="client-inbox">
            {rows.map((row) => {
              const client = clientOf(row.clientId);
              if (!client) return null;
              return (
                <li key={row.clientId} className="panel inbox-card">
                  <ClientAvatar name={client.name} color={client.color} />
                  <span className="inbox-client">
                    <strong>{client.name}</strong>
                    <small className="muted">{plural(row.count, "reviewed source")}</small>
                  </span>
                  <strong className="mono">{formatMoney(row.amount, true)}</strong>
                  <Button kind="secondary" onClick={() => setDrafting(row.clientId)}>
                    Build draft
                  </Button>
                </li>
              );
            })}
          </ul>
        )}
      </section>
      {snapshot.entries.some((entry) => entry.treatment === "overage") ? (
        <section className="notice warning-notice" role="status">
          <TriangleAlert size={16} aria-hidden="true" />
          <div>
            <strong>Uncovered prepaid time needs a decision</strong>
            <p className="muted">Covered hours are never billed again. Review the uncovered portion in Friday Close.</p>
          </div>
          <Button kind="secondary" onClick={() => navigate("/close")}>
            Review overages
          </Button>
        </section>
      ) : null}
      <section aria-labelledby="next-to-close">
        <SectionHeading title={<span id="next-to-close">The next things to close</span>} aside={plural(open.length, "invoice")} />
        <InvoiceTable invoices={open} timeZone={snapshot.workspace.timezone} />
      </section>
      {draftClient ? (
        <DraftBuilder
          clientId={draftClient.id}
          clientName={draftClient.name}
          sources={all.filter((source) => source.client_id === draftClient.id)}
          onClose={() => setDrafting(null)}
        />
      ) : null}
    </>
  );
}
