import { useState, type FormEvent } from "react";
import { reviseInvoice } from "../../lib/api/billing";
import { formatMoney } from "../../lib/format";
import type { InvoiceDetail } from "../../lib/schemas/invoices";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { Field } from "../../components/ui/Field";
import { Modal, ModalActions } from "../../components/ui/Modal";
import { DescriptionAssistant } from "./DescriptionAssistant";
import { formFromInvoice, revisionFromForm, type InvoiceForm } from "./invoice-form";

interface EditDraftDialogProps {
  detail: InvoiceDetail;
  aiEnabled: boolean;
  onClose: () => void;
}

/** Saves the draft as a new revision, based on the revision the dialog opened with. */
export function EditDraftDialog({ detail, aiEnabled, onClose }: EditDraftDialogProps) {
  const [form, setForm] = useState(() => formFromInvoice(detail));
  const [basedOn] = useState(detail.invoice.revision);
  const [invalid, setInvalid] = useState<Error | null>(null);
  const save = useWorkspaceMutation({
    send: (form: InvoiceForm, key) => reviseInvoice(detail.invoice.id, revisionFromForm(form, basedOn), key),
    onSuccess: onClose,
  });
  const field = (name: Exclude<keyof InvoiceForm, "lines">) => ({
    value: form[name],
    onChange: (event: { target: { value: string } }) => setForm((current) => ({ ...current, [name]: event.target.value })),
  });
  const setLine = (id: string, description: string) =>
    setForm((current) => ({
      ...current,
      lines: current.lines.map((line) => (line.id === id ? { ...line, description } : line)),
    }));
  const submit = (event: FormEvent) => {
    event.preventDefault();
    try {
      revisionFromForm(form, basedOn);
    } catch (failure) {
      setInvalid(failure instanceof Error ? failure : new Error(String(failure)));
      return;
    }
    setInvalid(null);
    save.mutate(form);
  };
  return (
    <Modal
      wide
      title="Refine the draft"
      description="Any edit creates a new revision and invalidates previous approval."
      onClose={onClose}
      onSubmit={submit}
      footer={<ModalActions error={invalid ?? save.error} onCancel={onClose} submitLabel="Save new revision" busy={save.isPending} />}
    >
      <DescriptionAssistant sources={detail.sources} lines={form.lines} aiEnabled={aiEnabled} onUse={setLine} />
      {form.lines.map((line) => (
        <Field key={line.id} label={`Description · ${formatMoney(line.amount, true)}`}>
          <textarea required maxLength={2000} rows={2} value={line.description} onChange={(event) => setLine(line.id, event.target.value)} />
        </Field>
      ))}
      <div className="form-grid">
        <Field label="Discount · USD">
          <input type="number" step={0.01} min={0} {...field("discount")} />
        </Field>
        <Field label="Exclusive tax · %" hint="Your manual setting; not tax advice.">
          <input type="number" step={0.01} min={0} max={100} {...field("taxPercent")} />
        </Field>
        <Field label="Payment due date">
          <input type="date" required {...field("dueDate")} />
        </Field>
        <Field label="Purchase order">
          <input maxLength={120} {...field("poReference")} />
        </Field>
      </div>
      <Field label="Client memo">
        <textarea rows={2} maxLength={4000} {...field("memo")} />
      </Field>
    </Modal>
  );
}
