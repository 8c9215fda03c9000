import { brand } from "../../lib/brand";
import { formatClock, formatMoney, formatShortDate, initials } from "../../lib/format";
import type { InvoiceLine, InvoiceRecord } from "../../lib/schemas/invoices";

interface InvoicePaperProps {
  invoice: InvoiceRecord;
  lines: readonly InvoiceLine[];
  timeZone: string;
}

/** The client-facing document: the same paper the client's portal shows. */
export function InvoicePaper({ invoice, lines, timeZone }: InvoicePaperProps) {
  const business = invoice.business_snapshot;
  const client = invoice.client_snapshot;
  const date = (value: string) => formatShortDate(value, timeZone);
  return (
    <article className="invoice-paper" aria-label="Invoice preview">
      <header className="paper-head">
        <div>
          <strong>
            {initials(brand.name)} / {business.name}
          </strong>
          <p className="preserve-lines muted">{business.address}</p>
          <p className="muted">{business.email}</p>
        </div>
        <div>
          <p className="eyebrow">INVOICE</p>
          <strong>{invoice.number ?? "Draft"}</strong>
          <p className="muted">{invoice.provider === "demo" ? "DEMO DOCUMENT · NO REAL CHARGE" : "Stripe sandbox"}</p>
        </div>
      </header>
      <div className="paper-parties">
        <div>
          <p className="eyebrow">BILL TO</p>
          <strong>{client.name}</strong>
          <p className="preserve-lines muted">{client.address}</p>
          <p className="muted">{client.email}</p>
        </div>
        <div>
          <p className="eyebrow">PAYMENT DUE</p>
          <p>
            {invoice.due_at ? date(invoice.due_at) : "—"} · USD
            {invoice.po_reference ? ` · PO ${invoice.po_reference}` : ""}
          </p>
        </div>
      </div>
      <table className="paper-lines">
        <thead>
          <tr>
            <th scope="col">Description</th>
            <th scope="col" className="number">
              Quantity
            </th>
            <th scope="col" className="number">
              Amount
            </th>
          </tr>
        </thead>
        <tbody>
          {lines.map((line) => (
            <tr key={line.id}>
              <td>
                {line.description}
                <small className="muted" style={{ display: "block" }}>
                  {date(line.service_start)}
                  {line.service_end ? ` – ${date(line.service_end)}` : ""}
                </small>
              </td>
              <td className="number mono">{line.source_kind === "time" ? formatClock(line.quantity_seconds) : "1"}</td>
              <td className="number mono">{formatMoney(line.amount, true)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <dl className="paper-totals">
        <div>
          <dt>Service subtotal</dt>
          <dd className="mono">{formatMoney(invoice.subtotal, true)}</dd>
        </div>
        {invoice.discount > 0 ? (
          <div>
            <dt>Discount</dt>
            <dd className="mono">−{formatMoney(invoice.discount, true)}</dd>
          </div>
        ) : null}
        {invoice.tax > 0 ? (
          <div>
            <dt>Exclusive tax</dt>
            <dd className="mono">{formatMoney(invoice.tax, true)}</dd>
          </div>
        ) : null}
        <div>
          <dt>
            <strong>Total · USD</strong>
          </dt>
          <dd className="mono">
            <strong>{formatMoney(invoice.total, true)}</strong>
          </dd>
        </div>
        {invoice.paid_amount > 0 ? (
          <div>
            <dt>Paid</dt>
            <dd className="mono">{formatMoney(invoice.paid_amount, true)}</dd>
          </div>
        ) : null}
      </dl>
      {invoice.memo ? <p className="preserve-lines">{invoice.memo}</p> : null}
      <footer>
        <p>Thank you for the trust, and the good work.</p>
        <p className="muted small">Prepared with {brand.name}</p>
      </footer>
    </article>
  );
}
