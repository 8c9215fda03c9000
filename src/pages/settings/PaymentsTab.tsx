import { Check, Circle } from "lucide-react";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { SectionHeading } from "../../components/ui/Headings";
import { connectStripe, refreshStripe, retryDelivery, useOperations } from "../../lib/api/operations";
import { openExternal } from "../../lib/api-client";
import { formatShortDate } from "../../lib/format";
import type { Operations } from "../../lib/schemas/account";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import type { TabProps } from "./tab-props";

function ChecklistItem({ done, children }: { done: boolean; children: string }) {
  return (
    <li className={done ? "check-item done" : "check-item"}>
      {done ? <Check size={14} aria-hidden="true" /> : <Circle size={14} aria-hidden="true" />}
      {children}
    </li>
  );
}

function DeliveryRow({ delivery, zone, onError }: TabProps & { delivery: Operations["delivery"][number]; zone: string }) {
  const retry = useWorkspaceMutation({ send: (_: void, key) => retryDelivery(delivery.id, key), report: onError });
  return (
    <li className="row">
      <span>{delivery.kind}</span>
      <Badge status={delivery.state} />
      <span className="muted">{delivery.error_code ?? formatShortDate(delivery.created_at, zone)}</span>
      {delivery.state === "failed" ? (
        <Button kind="ghost" busy={retry.isPending} onClick={() => retry.mutate()}>
          Retry delivery
        </Button>
      ) : null}
    </li>
  );
}

export function PaymentsTab({ onError }: TabProps) {
  const { snapshot } = useWorkspace();
  const operations = useOperations(true);
  const connect = useWorkspaceMutation({
    send: async (_: void, key) => openExternal((await connectStripe(key)).url),
    report: onError,
  });
  const refresh = useWorkspaceMutation({ send: (_: void, key) => refreshStripe(key), report: onError });
  const demo = snapshot.mode === "demo";
  const accountReady = snapshot.account?.ready === true;
  const zone = snapshot.workspace.timezone;

  const attention = snapshot.operations.filter((op) => ["failed", "blocked", "reconcile"].includes(op.state));
  const overpaid = snapshot.invoices.filter((invoice) => invoice.collection_state === "needs_refund");

  return (
    <div className="settings-section">
      <SectionHeading title="A deliberate payment setup." />
      <p className="muted">
        Your connected account is the invoice and payment authority. Every send or saved-card collection needs approval.
      </p>
      <ul className="checklist">
        <ChecklistItem done={Boolean(snapshot.workspace.name && snapshot.workspace.business_email)}>
          Business details recorded
        </ChecklistItem>
        {demo ? (
          <ChecklistItem done>Isolated demo provider ready</ChecklistItem>
        ) : accountReady ? (
          <ChecklistItem done>Stripe sandbox account ready</ChecklistItem>
        ) : (
          <ChecklistItem done={false}>Connect your Stripe sandbox account</ChecklistItem>
        )}
        <ChecklistItem done>Live payments disabled</ChecklistItem>
      </ul>
      {demo ? (
        <p className="notice">
          Demo mode never calls Stripe. To test Stripe, configure sandbox credentials and use a fresh workspace. See
          docs/STRIPE.md.
        </p>
      ) : (
        <div className="button-row">
          <Button busy={connect.isPending} onClick={() => connect.mutate()}>
            Set up Stripe Connect
          </Button>
          <Button kind="secondary" busy={refresh.isPending} onClick={() => refresh.mutate()}>
            Refresh status
          </Button>
        </div>
      )}

      <SectionHeading title="Your approval is required" />
      <ul className="plain-list">
        <li>Schedules generate drafts, never charges.</li>
        <li>Changing a draft invalidates its approval.</li>
        <li>A saved card is not consent to charge it.</li>
        <li>Definitive failures need a new approval.</li>
        <li>Ambiguous attempts are reconciled before retrying.</li>
      </ul>
      <p className="muted small">
        A new sign-in is required for financial approvals after 15 minutes. No live-payment operation is available in this
        build.
      </p>

      <SectionHeading title="Delivery & integration health" />
      <p className="muted">
        Email delivery is separate from invoice issuance and payment confirmation. Retrying mail never charges a client.
      </p>
      {operations.isError ? (
        <ErrorMessage error={operations.error} />
      ) : (
        <ul className="rows">
          {operations.data?.delivery.map((delivery) => (
            <DeliveryRow key={delivery.id} delivery={delivery} zone={zone} onError={onError} />
          ))}
          {attention.map((op) => (
            <li key={op.id} className="row">
              <span>Payment operation</span>
              <Badge status={op.state} />
              <span className="muted">{op.error_code ?? ""}</span>
            </li>
          ))}
          {overpaid.map((invoice) => (
            <li key={invoice.id} className="row">
              <span>Overpayment · {invoice.number}</span>
              <Badge status={invoice.collection_state} />
              <span className="muted">{invoice.client_name}</span>
            </li>
          ))}
          {operations.data?.webhooks.map((hook) => (
            <li key={hook.id} className="row">
              <span>{hook.event_type}</span>
              <Badge status={hook.state} />
              <span className="muted">{hook.error_code ?? "Waiting for worker"}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
