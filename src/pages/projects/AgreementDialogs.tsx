// The project page's dialogs that add to its agreement: a bank of prepaid
// hours, or a support schedule.
import { useState, type FormEvent } from "react";
import { createAgreement, createBucket, type NewAgreement, type NewBucket } from "../../lib/api/billing";
import type { ProjectRecord } from "../../lib/schemas/workspace";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import { Field } from "../../components/ui/Field";
import { Modal, ModalActions } from "../../components/ui/Modal";
import { bucketBody, scheduleBody, type BucketForm, type ScheduleForm } from "./agreement-forms";

const feeDollars = (fee: number) => (fee > 0 ? (fee / 100).toFixed(2) : "");

/** Builds the body, or keeps the form's message for the dialog. */
function attempt<T>(build: () => T, fail: (error: Error) => void): T | undefined {
  try {
    return build();
  } catch (failure) {
    fail(failure instanceof Error ? failure : new Error(String(failure)));
    return undefined;
  }
}

export function BucketDialog({ project, onClose }: { project: ProjectRecord; onClose: () => void }) {
  const [form, setForm] = useState<BucketForm>({ name: "Engineering hours", hours: "20", price: feeDollars(project.fee), expiry: "" });
  const [invalid, setInvalid] = useState<Error | null>(null);
  const create = useWorkspaceMutation({ send: (body: NewBucket, key) => createBucket(body, key), onSuccess: onClose });
  const field = (name: keyof BucketForm) => ({
    value: form[name],
    onChange: (event: { target: { value: string } }) => setForm((current) => ({ ...current, [name]: event.target.value })),
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const body = attempt(() => bucketBody(project.id, form), setInvalid);
    if (!body) return;
    setInvalid(null);
    create.mutate(body);
  };
  return (
    <Modal
      title="A new bank of hours"
      description="Hours activate only after the purchase invoice is paid."
      onClose={onClose}
      onSubmit={submit}
      footer={<ModalActions error={invalid ?? create.error} onCancel={onClose} submitLabel="Create bucket" busy={create.isPending} />}
    >
      <Field label="Bucket name">
        <input required maxLength={120} {...field("name")} />
      </Field>
      <div className="form-grid">
        <Field label="Purchased hours">
          <input type="number" required min={1} max={1000} step="any" {...field("hours")} />
        </Field>
        <Field label="Agreed price · USD">
          <input required inputMode="decimal" {...field("price")} />
        </Field>
      </div>
      <Field label="Expiry date · optional">
        <input type="date" {...field("expiry")} />
      </Field>
    </Modal>
  );
}

export function ScheduleDialog({ project, onClose }: { project: ProjectRecord; onClose: () => void }) {
  const { snapshot } = useWorkspace();
  const [form, setForm] = useState<ScheduleForm>(() => ({
    frequency: "monthly",
    anchor: new Date().toISOString().slice(0, 10),
    price: feeDollars(project.fee),
  }));
  const [invalid, setInvalid] = useState<Error | null>(null);
  const create = useWorkspaceMutation({ send: (body: NewAgreement, key) => createAgreement(body, key), onSuccess: onClose });
  const field = (name: keyof ScheduleForm) => ({
    value: form[name],
    onChange: (event: { target: { value: string } }) => setForm((current) => ({ ...current, [name]: event.target.value })),
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const body = attempt(() => scheduleBody(project.id, form, snapshot.workspace.timezone), setInvalid);
    if (!body) return;
    setInvalid(null);
    create.mutate(body);
  };
  return (
    <Modal
      title="Set a support schedule"
      description="Schedules create drafts for approval. They never initiate charges."
      onClose={onClose}
      onSubmit={submit}
      footer={<ModalActions error={invalid ?? create.error} onCancel={onClose} submitLabel="Create schedule" busy={create.isPending} />}
    >
      <div className="form-grid">
        <Field label="Frequency">
          <select {...field("frequency")}>
            <option value="monthly">Monthly</option>
            <option value="weekly">Weekly</option>
          </select>
        </Field>
        <Field label="First billing date">
          <input type="date" required {...field("anchor")} />
        </Field>
      </div>
      <Field label="Agreed price · USD">
        <input required inputMode="decimal" {...field("price")} />
      </Field>
    </Modal>
  );
}
