import "./billing.css";
import { FileText } from "lucide-react";
import { formatMoney, formatShortDate } from "../../lib/format";
import { invoiceDisplayStatus } from "../../lib/invoice-status";
import { navigate } from "../../lib/navigation";
import type { InvoiceSummary } from "../../lib/schemas/workspace";
import { Badge } from "../ui/Badge";
import { EmptyState } from "../ui/EmptyState";
import { Link } from "../ui/Link";

/** Invoices with their state and total; a whole row opens the invoice. */
export function InvoiceTable({ invoices, timeZone }: { invoices: readonly InvoiceSummary[]; timeZone: string }) {
  if (invoices.length === 0) {
    return <EmptyState title="No invoices here yet" detail="Reviewed work is the start of a confident invoice." />;
  }
  return (
    <div className="table-wrap">
      <table className="invoice-table">
        <thead>
          <tr>
            <th scope="col">Invoice</th>
            <th scope="col">Client</th>
            <th scope="col">Status</th>
            <th scope="col">Due date</th>
            <th scope="col" className="number">
              Amount
            </th>
          </tr>
        </thead>
        <tbody>
          {invoices.map((invoice) => (
            <tr key={invoice.id} className="clickable" onClick={() => navigate(`/invoice/${invoice.id}`)}>
              <td>
                <span className="project-cell">
                  <FileText size={15} aria-hidden="true" />
                  <span>
                    <Link href={`/invoice/${invoice.id}`} onClick={(event) => event.stopPropagation()}>
                      {invoice.number ?? "Draft"}
                    </Link>
                    <small className="muted">Revision {invoice.revision}</small>
                  </span>
                </span>
              </td>
              <td data-label="Client">{invoice.client_name}</td>
              <td data-label="Status">
                <Badge status={invoiceDisplayStatus(invoice)} />
              </td>
              <td data-label="Due date">{invoice.due_at ? formatShortDate(invoice.due_at, timeZone) : "—"}</td>
              <td className="number mono" data-label="Amount">
                {formatMoney(invoice.total, true)}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
