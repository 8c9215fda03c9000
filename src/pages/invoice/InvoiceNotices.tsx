import type { InvoiceDetail } from "../../lib/schemas/invoices";
import "./payments.css";

/** What the payment operations of this invoice are waiting for. */
export function InvoiceNotices({ operations }: { operations: InvoiceDetail["operations"] }) {
  const waiting = operations.some((operation) => operation.state === "queued" || operation.state === "processing");
  const ambiguous = operations.some((operation) => operation.state === "reconcile");
  if (!waiting && !ambiguous) return null;
  return (
    <div className="invoice-notices">
      {waiting ? (
        <p className="notice" role="status">
          Your approved operation is queued for the worker. Payment will only appear after confirmation.
        </p>
      ) : null}
      {ambiguous ? (
        <p className="notice warning-notice" role="alert">
          The provider response is ambiguous. This operation must be reconciled; a new charge is blocked.
        </p>
      ) : null}
    </div>
  );
}
