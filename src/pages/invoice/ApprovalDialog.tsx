import { useState, type FormEvent } from "react";
import { approveInvoice, type ApprovalAction } from "../../lib/api/invoice-payments";
import { formatMoney } from "../../lib/format";
import type { KeyHolder } from "../../lib/idempotency";
import type { InvoiceDetail } from "../../lib/schemas/invoices";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { Button } from "../../components/ui/Button";
import { Modal, ModalActions } from "../../components/ui/Modal";
import { approvalChoices, preselectedAction } from "./approval-choices";
import "./payments.css";

interface ApprovalDialogProps {
  /** The invoice as last read; the dialog approves what it shows. */
  detail: InvoiceDetail;
  demo: boolean;
  /** The screen's approval key, kept while the outcome of an attempt is unknown. */
  keys: KeyHolder;
  onClose: () => void;
}

export function ApprovalDialog({ detail, demo, keys, onClose }: ApprovalDialogProps) {
  const { invoice, profile } = detail;
  const [action, setAction] = useState<ApprovalAction>(() => preselectedAction(invoice));
  const approve = useWorkspaceMutation({
    send: (chosen: ApprovalAction, key) =>
      approveInvoice(invoice.id, { revision: invoice.revision, action: chosen, confirmedTotal: invoice.total }, key),
    keys,
    onSuccess: onClose,
  });
  const allowed = new Map(approvalChoices(detail).map((choice) => [choice.action, choice.allowed]));
  const total = formatMoney(invoice.total, true);
  const texts: Record<ApprovalAction, [title: string, detail: string]> = {
    send: [
      "Issue for customer payment",
      "The worker issues the invoice, emails its billing contact, and creates a private payment link.",
    ],
    charge: [
      "Charge the authorized saved method",
      profile?.consent
        ? `Card ending ${profile.card_suffix}. Charge the exact approved amount.`
        : "Requires a saved method and explicit client consent.",
    ],
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (allowed.get(action)) approve.mutate(action);
  };

  return (
    <Modal
      title="Close this kes with confidence"
      description="Your approval applies to this exact invoice revision and action."
      onClose={onClose}
      onSubmit={submit}
      footer={
        <ModalActions
          error={approve.error}
          submitLabel={action === "send" ? "Approve & issue invoice" : `Approve & charge ${total}`}
          busy={approve.isPending}
          disabled={!allowed.get(action)}
        >
          <Button kind="secondary" onClick={onClose}>
            Keep reviewing
          </Button>
        </ModalActions>
      }
    >
      <div className="approval-summary">
        <strong>{invoice.client_name}</strong>
        <span className="approval-total mono">{total}</span>
        <span className="muted">
          USD · {invoice.number ?? "Draft"} · revision {invoice.revision}
        </span>
      </div>
      <div className="approval-choices" role="radiogroup" aria-label="Approval action">
        {(["send", "charge"] as const).map((choice) => (
          <label key={choice} className={["approval-choice", action === choice ? "chosen" : ""].join(" ")}>
            <input
              type="radio"
              name="approval-action"
              value={choice}
              checked={action === choice}
              disabled={!allowed.get(choice)}
              onChange={() => setAction(choice)}
            />
            <span>
              <strong>{texts[choice][0]}</strong>
              <small className="muted">{texts[choice][1]}</small>
            </span>
          </label>
        ))}
      </div>
      <p className="notice">
        {demo ? "This is a simulated financial action. No real card will be charged." : "Stripe test mode only. Live payment execution is disabled."}
      </p>
    </Modal>
  );
}
