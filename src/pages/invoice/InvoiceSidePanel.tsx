import type { ReactNode } from "react";
import { openExternal } from "../../lib/api-client";
import { formatMoney } from "../../lib/format";
import { isSettled } from "../../lib/invoice-status";
import type { InvoiceDetail } from "../../lib/schemas/invoices";
import { Button } from "../../components/ui/Button";
import { outstanding, readable } from "./invoice-form";

interface InvoiceSidePanelProps {
  detail: InvoiceDetail;
  /** The actions this invoice's state offers, in order. */
  children?: ReactNode;
}

/** The invoice's three states, what is owed, and the actions beside them. */
export function InvoiceSidePanel({ detail, children }: InvoiceSidePanelProps) {
  const { invoice, profile } = detail;
  const rows = [
    ["Approval", readable(invoice.approval_state)],
    ["Issuance", readable(invoice.issuance_state)],
    ["Collection", readable(invoice.collection_state)],
    ["Outstanding", formatMoney(outstanding(invoice.total, invoice.paid_amount), true)],
  ] as const;
  return (
    <section className="panel" aria-labelledby="invoice-state">
      <h2 id="invoice-state">The state of the kes</h2>
      <dl className="figures">
        {rows.map(([label, value]) => (
          <div key={label} className="figure-row">
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      {isSettled(invoice.collection_state) ? (
        <div className="notice">
          <strong>Payment confirmed</strong>
          <p className="muted">A receipt is available in the client view.</p>
        </div>
      ) : null}
      {invoice.collection_state === "needs_refund" ? (
        <div className="notice warning-notice" role="status">
          <strong>Needs refund</strong>
          <p className="muted">
            {formatMoney(invoice.paid_amount - invoice.total, true)} more than the total was collected. Refund it to the
            client through the payment provider.
          </p>
        </div>
      ) : null}
      {profile ? (
        <p className="small muted">
          •••• {profile.card_suffix} · {profile.consent ? "consent recorded" : "no charge consent"}
        </p>
      ) : null}
      <div className="invoice-side">
        {invoice.provider_url ? (
          <Button kind="secondary" onClick={() => void openExternal(invoice.provider_url!)}>
            Open Stripe invoice
          </Button>
        ) : null}
        {invoice.provider_pdf ? (
          <Button kind="secondary" onClick={() => void openExternal(invoice.provider_pdf!)}>
            Official invoice PDF
          </Button>
        ) : null}
        {children}
      </div>
    </section>
  );
}
