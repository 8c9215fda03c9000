import { useState, type FormEvent } from "react";
import { MIN_REFERENCE_LENGTH, recordExternalPayment } from "../../lib/api/invoice-payments";
import { formatMoney } from "../../lib/format";
import type { InvoiceRecord } from "../../lib/schemas/invoices";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { Field } from "../../components/ui/Field";
import { Modal, ModalActions } from "../../components/ui/Modal";

const SHORT_REFERENCE = `Enter a payment reference of at least ${MIN_REFERENCE_LENGTH} characters.`;

/** Records the full amount as received outside the app; nothing is charged. */
export function ExternalPaymentDialog({ invoice, onClose }: { invoice: InvoiceRecord; onClose: () => void }) {
  const [reference, setReference] = useState("");
  const record = useWorkspaceMutation({
    send: (text: string, key) => {
      const trimmed = text.trim();
      if (trimmed.length < MIN_REFERENCE_LENGTH) throw new Error(SHORT_REFERENCE);
      return recordExternalPayment(invoice.id, trimmed, key);
    },
    onSuccess: onClose,
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    record.mutate(reference);
  };
  return (
    <Modal
      title="Record a full external payment"
      description="Use this only when the full amount has already been received outside the app. No new charge is created."
      onClose={onClose}
      onSubmit={submit}
      footer={<ModalActions error={record.error} submitLabel="Confirm payment already received" busy={record.isPending} />}
    >
      <p>
        <strong className="mono">{formatMoney(invoice.total, true)}</strong> <span className="muted">· {invoice.client_name}</span>
      </p>
      <Field label="Payment reference">
        <input
          required
          minLength={MIN_REFERENCE_LENGTH}
          placeholder="Bank transfer reference"
          value={reference}
          onChange={(event) => setReference(event.target.value)}
        />
      </Field>
    </Modal>
  );
}
