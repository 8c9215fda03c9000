import { useState } from "react";
import { downloadPdf } from "../../lib/downloads";
import { invoicePdfPath, markForReview, useInvoice, voidInvoice } from "../../lib/api/billing";
import { useAiOffered } from "../../lib/api/config";
import { formatMoney } from "../../lib/format";
import { invoiceDisplayStatus } from "../../lib/invoice-status";
import type { InvoiceDetail } from "../../lib/schemas/invoices";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { PageHeading } from "../../components/ui/Headings";
import "../../components/billing/billing.css";
import { EditDraftDialog } from "./EditDraftDialog";
import { InvoicePaper } from "../../components/invoice/InvoicePaper";
import { InvoiceSidePanel } from "./InvoiceSidePanel";
import { InvoiceTimeline } from "./InvoiceTimeline";
import { SourceTrail } from "./SourceTrail";
import { useInvoicePayments } from "./useInvoicePayments";
import { Tabs } from "../../components/ui/Tabs";

/** "/invoice/{id}": one invoice, read again every few seconds. */
export default function Invoice({ id }: { id: string }) {
  const invoice = useInvoice(id);
  if (invoice.data) return <InvoiceView detail={invoice.data} />;
  return (
    <div className="page invoice">
      {invoice.error ? <ErrorMessage error={invoice.error} /> : <p className="muted">Loading the invoice and its evidence…</p>}
    </div>
  );
}

type Dialog = "edit" | null;

function InvoiceView({ detail }: { detail: InvoiceDetail }) {
  const { snapshot } = useWorkspace();
  const aiOffered = useAiOffered(snapshot.workspace.ai_enabled);
  const { invoice } = detail;
  const [tab, setTab] = useState<"paper" | "sources">("paper");
  const [dialog, setDialog] = useState<Dialog>(null);
  const [actionError, setActionError] = useState<Error | null>(null);
  const review = useWorkspaceMutation({ send: (_none: void, key) => markForReview(invoice.id, key), report: setActionError });
  const discard = useWorkspaceMutation({ send: (_none: void, key) => voidInvoice(invoice.id, key), report: setActionError });
  const download = useWorkspaceMutation({ send: () => downloadPdf(invoicePdfPath(invoice.id)), invalidates: [], report: setActionError });
  const payments = useInvoicePayments(detail, { demo: snapshot.mode === "demo", report: setActionError });
  const local = invoice.issuance_state === "local";
  const timeZone = snapshot.workspace.timezone;
  const mode = invoice.provider === "demo" ? "Isolated demo" : "Stripe sandbox";
  return (
    <div className="page invoice">
      <PageHeading
        eyebrow={`${invoice.client_name} / INVOICE`}
        title={invoice.number ?? "Draft"}
        description={`Revision ${invoice.revision} · ${mode} · ${formatMoney(invoice.total, true)} USD`}
        actions={
          <>
            <Badge status={invoiceDisplayStatus(invoice)} />
            {local ? (
              <Button kind="secondary" onClick={() => setDialog("edit")}>
                Edit draft
              </Button>
            ) : null}
            {invoice.issuance_state !== "void" ? (
              <Button kind="secondary" busy={download.isPending} onClick={() => download.mutate()}>
                Download PDF
              </Button>
            ) : null}
            {payments.headingActions}
          </>
        }
      />
      <ErrorMessage error={actionError} />
      {payments.notices}
      <div className="invoice-layout">
        <div>
          <Tabs
            label="Invoice views"
            tabs={[
              { id: "paper", label: "Client preview" },
              { id: "sources", label: `Private source trail ${detail.sources.length}` },
            ]}
            selected={tab}
            onSelect={setTab}
          >
            {tab === "paper" ? <InvoicePaper invoice={invoice} lines={detail.lines} timeZone={timeZone} /> : <SourceTrail sources={detail.sources} />}
          </Tabs>
        </div>
        <aside className="invoice-side">
          <InvoiceSidePanel detail={detail}>
            {local && invoice.approval_state === "draft" ? (
              <Button kind="secondary" busy={review.isPending} onClick={() => review.mutate()}>
                Mark ready for review
              </Button>
            ) : null}
            {payments.sideActions}
          </InvoiceSidePanel>
          <InvoiceTimeline timeline={detail.timeline} timeZone={timeZone} />
          {local ? (
            <button type="button" className="text-button negative" disabled={discard.isPending} onClick={() => discard.mutate()}>
              Discard draft & release work
            </button>
          ) : null}
        </aside>
      </div>
      {payments.dialogs}
      {dialog === "edit" ? <EditDraftDialog detail={detail} aiEnabled={aiOffered} onClose={() => setDialog(null)} /> : null}
    </div>
  );
}
