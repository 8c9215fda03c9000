import { useState, type FormEvent } from "react";
import { Field } from "../../components/ui/Field";
import { Modal, ModalActions } from "../../components/ui/Modal";
import { createClient, updateClient } from "../../lib/api/work";
import { formError } from "../../lib/form-errors";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import { clientBody, clientFieldMessages, formFromClient, PAYMENT_TERMS_OPTIONS, type ClientForm, type ClientRecordFields } from "./client-form";

/** The usual terms, plus a client's own when it has other terms. */
function termsOptions(current: string) {
  const known = PAYMENT_TERMS_OPTIONS.some((option) => String(option.days) === current);
  return known || current === "" ? PAYMENT_TERMS_OPTIONS : [...PAYMENT_TERMS_OPTIONS, { days: Number(current), label: `Net ${current}` }];
}

type EditedClient = ClientRecordFields & { id: string; color: string };

/** Creates a client, or edits one when `client` is given. */
export function ClientDialog({ client, onClose }: { client?: EditedClient; onClose: () => void }) {
  const { snapshot } = useWorkspace();
  const [form, setForm] = useState(() => formFromClient(client, snapshot.workspace.payment_terms));
  const [invalid, setInvalid] = useState<unknown>(null);
  const save = useWorkspaceMutation({
    send: (body: object, key) => (client ? updateClient(client.id, body) : createClient(body, key)),
    onSuccess: onClose,
  });
  const text = (name: keyof ClientForm) => ({
    value: form[name],
    onChange: (event: { target: { value: string } }) => setForm((current) => ({ ...current, [name]: event.target.value })),
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    let body: object;
    try {
      body = clientBody(form, client?.color);
    } catch (failure) {
      setInvalid(formError(failure, clientFieldMessages));
      return;
    }
    setInvalid(null);
    save.mutate(body);
  };
  return (
    <Modal
      title={client ? "Edit client details" : "A new client"}
      description={
        client
          ? "Changes apply to future work and new drafts. Existing invoice snapshots stay intact."
          : "Start with the essentials. Billing details stay private."
      }
      onClose={onClose}
      onSubmit={submit}
      footer={<ModalActions error={invalid ?? save.error} onCancel={onClose} submitLabel={client ? "Save client" : "Create client"} busy={save.isPending} />}
    >
      <Field label="Client name">
        <input required maxLength={120} placeholder="Northstar" {...text("name")} />
      </Field>
      <Field label="Billing email">
        <input type="email" required placeholder="billing@northstar.example" {...text("email")} />
      </Field>
      <Field label="Billing address">
        <textarea rows={2} maxLength={2000} placeholder="Street, city, state, ZIP" {...text("address")} />
      </Field>
      <div className="form-grid">
        <Field label="Hourly rate · USD" hint="Optional; uses your workspace default.">
          <input inputMode="decimal" placeholder="150.00" {...text("rate")} />
        </Field>
        <Field label="Payment terms">
          <select {...text("paymentTerms")}>
            {termsOptions(form.paymentTerms).map((option) => (
              <option key={option.days} value={option.days}>
                {option.label}
              </option>
            ))}
          </select>
        </Field>
      </div>
    </Modal>
  );
}
