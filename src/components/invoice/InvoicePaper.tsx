import { Fragment } from "react";
import { brand } from "../../lib/brand";
import { formatClock, formatMoney, formatShortDate, initials } from "../../lib/format";
import type { InvoiceLine, InvoiceRecord } from "../../lib/schemas/invoices";
import "./invoice.css";

interface InvoicePaperProps {
  invoice: InvoiceRecord;
  lines: readonly InvoiceLine[];
  /** The zone its dates are read in: the workspace's, or the reader's own in the portal. */
  timeZone: string;
}

function serviceDates(line: InvoiceLine, timeZone: string): string {
  const start = formatShortDate(line.service_start, timeZone);
  return line.service_end ? `${start} – ${formatShortDate(line.service_end, timeZone)}` : start;
}

function quantity(line: InvoiceLine): string {
  return line.source_kind === "time" ? formatClock(line.quantity_seconds) : "1";
}

/** The client-facing document: the same paper on the invoice screen, in the portal and in print. */
export function InvoicePaper({ invoice, lines, timeZone }: InvoicePaperProps) {
  const business = invoice.business_snapshot;
  const client = invoice.client_snapshot;
  const totals: [label: string, amount: string, className?: string][] = [
    ["Service subtotal", formatMoney(invoice.subtotal, true)],
  ];
  if (invoice.discount > 0) totals.push(["Discount", `−${formatMoney(invoice.discount, true)}`]);
  if (invoice.tax > 0) totals.push(["Exclusive tax", formatMoney(invoice.tax, true)]);
  totals.push(["Total · USD", formatMoney(invoice.total, true), "paper-total"]);
  if (invoice.paid_amount > 0) totals.push(["Paid", formatMoney(invoice.paid_amount, true)]);

  return (
    <article className="invoice-paper" aria-label={`Invoice ${invoice.number ?? "draft"}`}>
      <header className="paper-head">
        <div className="paper-business">
          <p className="paper-brand">
            <strong>{initials(brand.name)}</strong> / {business.name}
          </p>
          <p className="paper-address">{business.address}</p>
          <p>{business.email}</p>
        </div>
        <div className="paper-title">
          <p className="paper-kind">INVOICE</p>
          <p className="paper-number mono">{invoice.number ?? "Draft"}</p>
          <p className="paper-mode">{invoice.provider === "demo" ? "DEMO DOCUMENT · NO REAL CHARGE" : "Stripe sandbox"}</p>
        </div>
      </header>
      <div className="paper-parties">
        <div>
          <p className="eyebrow">BILL TO</p>
          <p>
            <strong>{client.name}</strong>
          </p>
          <p>{client.email}</p>
          <p className="paper-address">{client.address}</p>
        </div>
        <div>
          <p className="eyebrow">PAYMENT DUE</p>
          <p>
            {invoice.due_at ? `${formatShortDate(invoice.due_at, timeZone)} · ` : ""}USD
            {invoice.po_reference ? ` · PO ${invoice.po_reference}` : ""}
          </p>
        </div>
      </div>
      <table className="paper-lines">
        <thead>
          <tr>
            <th scope="col">Description</th>
            <th scope="col">Quantity</th>
            <th scope="col">Amount</th>
          </tr>
        </thead>
        <tbody>
          {lines.map((line) => (
            <tr key={line.id}>
              <td>
                <span className="paper-line-text">{line.description}</span>
                <small className="paper-line-dates">{serviceDates(line, timeZone)}</small>
              </td>
              <td className="mono">{quantity(line)}</td>
              <td className="mono">{formatMoney(line.amount, true)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <dl className="paper-totals">
        {totals.map(([label, amount, className]) => (
          <Fragment key={label}>
            <dt className={className}>{label}</dt>
            <dd className={["mono", className].filter(Boolean).join(" ")}>{amount}</dd>
          </Fragment>
        ))}
      </dl>
      {invoice.memo ? <p className="paper-memo">{invoice.memo}</p> : null}
      <footer className="paper-foot">
        <p>Thank you for the trust, and the good work.</p>
        <p className="muted">Prepared with {brand.name}</p>
      </footer>
    </article>
  );
}
