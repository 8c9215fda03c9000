import { useState } from "react";
import { Button } from "../../components/ui/Button";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { openExternal } from "../../lib/api-client";
import { payDemo, type DemoOutcome } from "../../lib/api/portal";
import { formatMoney } from "../../lib/format";
import { isSettled } from "../../lib/invoice-status";
import { requestKeyHolder } from "../../lib/idempotency";
import { queryKeys } from "../../lib/query-client";
import type { Portal } from "../../lib/schemas/invoices";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { amountDue } from "./amount-due";

/** What is due and the way to pay it; the button names what will be collected. */
export function PaymentBlock({ token, portal }: { token: string; portal: Portal }) {
  const { invoice } = portal;
  const paid = isSettled(invoice.collection_state);
  // Paying and declining are different changes: a kept key serves only a retry of the same one.
  const [keys] = useState(requestKeyHolder);
  const pay = useWorkspaceMutation({
    send: (outcome: DemoOutcome, key) => payDemo(token, outcome, key),
    invalidates: [queryKeys.portal(token)],
    keys,
  });

  let action;
  if (paid) {
    action = <p className="portal-paid">All paid. Thank you.</p>;
  } else if (invoice.provider === "demo") {
    action = (
      <>
        <Button busy={pay.isPending && pay.variables === "success"} disabled={pay.isPending} onClick={() => pay.mutate("success")}>
          Pay {formatMoney(amountDue(invoice), true)} · demo
        </Button>
        <p className="fine-print">Demo only. No card details or real payment.</p>
        <button type="button" className="text-button" disabled={pay.isPending} onClick={() => pay.mutate("decline")}>
          Simulate a declined payment
        </button>
      </>
    );
  } else {
    const url = invoice.provider_url;
    action = (
      <>
        <Button disabled={!url} aria-describedby={url ? undefined : "portal-no-payment-page"} onClick={() => url && void openExternal(url)}>
          Pay securely with Stripe
        </Button>
        {url ? null : (
          <p className="fine-print" id="portal-no-payment-page">
            The payment page isn’t ready yet. Ask the sender to issue the invoice again, or check back shortly.
          </p>
        )}
      </>
    );
  }

  return (
    <section className="portal-payment no-print" aria-label="Payment">
      <p className="eyebrow">{paid ? "PAYMENT CONFIRMED" : "AMOUNT DUE"}</p>
      <p className="portal-amount mono">{formatMoney(amountDue(invoice), true)}</p>
      <p className="muted">
        {invoice.client_name} · {invoice.number}
      </p>
      <div className="portal-actions">{action}</div>
      <ErrorMessage error={pay.error} />
      {invoice.collection_state === "failed" ? (
        <p className="notice">Payment wasn’t completed. You can try again using the payment button.</p>
      ) : null}
    </section>
  );
}
