import { formatMoney, formatShortDate } from "../../lib/format";
import type { Portal } from "../../lib/schemas/invoices";

function providerName(provider: string): string {
  return provider === "demo" ? "Simulated payment" : provider;
}

export function PaymentReceipts({ payments, timeZone }: { payments: Portal["payments"]; timeZone: string }) {
  if (payments.length === 0) return null;
  return (
    <section className="portal-receipts" aria-label="Payment receipts">
      <h2>Payment receipts</h2>
      {payments.map((payment) => (
        <div key={payment.id} className="portal-receipt">
          <div>
            <strong>{formatMoney(payment.amount, true)} received</strong>
            <p className="muted">
              {formatShortDate(payment.received_at, timeZone)} · {providerName(payment.provider)}
            </p>
            <p className="fine-print mono">Receipt {payment.id.slice(0, 8).toUpperCase()}</p>
          </div>
          <button type="button" className="text-button no-print" onClick={() => window.print()}>
            Print / save PDF
          </button>
        </div>
      ))}
    </section>
  );
}
