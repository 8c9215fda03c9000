// The three dialogs that change an agreement after the fact: divide a
// milestone, adjust a bucket's funded hours, change a schedule's future terms.
// Each keeps one idempotency key for as long as it is open.
import { useState, type FormEvent, type ReactNode } from "react";
import { adjustBucket, changeAgreementTerms, splitMilestone } from "../../lib/api/billing";
import { formatHours, formatMoney, parseDollars } from "../../lib/format";
import { hoursToSeconds } from "../../lib/hours";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { Field } from "../ui/Field";
import { Modal, ModalActions } from "../ui/Modal";

interface ChangeFormProps {
  title: string;
  description: string;
  button: string;
  error: unknown;
  busy: boolean;
  onSubmit: () => void;
  onClose: () => void;
  children: ReactNode;
}

function ChangeForm({ title, description, button, error, busy, onSubmit, onClose, children }: ChangeFormProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <Modal
      title={title}
      description={description}
      onClose={onClose}
      onSubmit={submit}
      footer={<ModalActions error={error} onCancel={onClose} submitLabel={button} busy={busy} />}
    >
      {children}
    </Modal>
  );
}

/** Runs `build`; a thrown form message is kept for the dialog instead of sending. */
function useChecked() {
  const [invalid, setInvalid] = useState<Error | null>(null);
  const check = <T,>(build: () => T): T | undefined => {
    try {
      const value = build();
      setInvalid(null);
      return value;
    } catch (failure) {
      setInvalid(failure instanceof Error ? failure : new Error(String(failure)));
      return undefined;
    }
  };
  return { invalid, check };
}

export function SplitMilestoneDialog({ milestone, onClose }: { milestone: { id: string; amount: number }; onClose: () => void }) {
  const [title, setTitle] = useState("");
  const [amount, setAmount] = useState("");
  const { invalid, check } = useChecked();
  const split = useWorkspaceMutation({
    send: (body: { title: string; amount: number }, key) => splitMilestone(milestone.id, body, key),
    onSuccess: onClose,
  });
  return (
    <ChangeForm
      title="Divide this milestone"
      description={`The original milestone keeps the remainder of ${formatMoney(milestone.amount, true)}. The agreed project total stays fixed.`}
      button="Create milestone"
      error={invalid ?? split.error}
      busy={split.isPending}
      onClose={onClose}
      onSubmit={() => {
        const cents = check(() => parseDollars(amount.trim()));
        if (cents !== undefined) split.mutate({ title: title.trim(), amount: cents });
      }}
    >
      <Field label="New milestone name">
        <input required maxLength={200} value={title} onChange={(event) => setTitle(event.target.value)} />
      </Field>
      <Field label="New milestone amount · USD">
        <input required inputMode="decimal" value={amount} onChange={(event) => setAmount(event.target.value)} />
      </Field>
    </ChangeForm>
  );
}

export function AdjustBucketDialog({ bucket, onClose }: { bucket: { id: string; balance: number }; onClose: () => void }) {
  const [hours, setHours] = useState("");
  const [reason, setReason] = useState("");
  const { invalid, check } = useChecked();
  const adjust = useWorkspaceMutation({
    send: (body: { seconds: number; reason: string }, key) => adjustBucket(bucket.id, body, key),
    onSuccess: onClose,
  });
  return (
    <ChangeForm
      title="Adjust funded hours"
      description={`Current balance: ${formatHours(bucket.balance)}. This adds an auditable ledger entry; it never records cash or creates a charge.`}
      button="Record adjustment"
      error={invalid ?? adjust.error}
      busy={adjust.isPending}
      onClose={onClose}
      onSubmit={() => {
        const seconds = check(() => hoursToSeconds(hours));
        if (seconds !== undefined) adjust.mutate({ seconds, reason: reason.trim() });
      }}
    >
      <Field label="Hours to add or remove" hint="Use a negative number to remove unused coverage.">
        <input
          type="number"
          required
          step={0.25}
          min={-1000}
          max={1000}
          value={hours}
          onChange={(event) => setHours(event.target.value)}
        />
      </Field>
      <Field label="Reason for this adjustment">
        <textarea required minLength={5} maxLength={500} rows={2} value={reason} onChange={(event) => setReason(event.target.value)} />
      </Field>
      <p className="fine-print">
        Additional complimentary hours do not create new service revenue. Adjustments require a recent sign-in.
      </p>
    </ChangeForm>
  );
}

interface TermsAgreement {
  id: string;
  fee: number;
  end_date: string | null;
}

export function AgreementTermsDialog({ agreement, onClose }: { agreement: TermsAgreement; onClose: () => void }) {
  const [fee, setFee] = useState(() => (agreement.fee / 100).toFixed(2));
  const [endDate, setEndDate] = useState(agreement.end_date ?? "");
  const { invalid, check } = useChecked();
  const change = useWorkspaceMutation({
    send: (body: { fee: number; endDate: string | null }, key) => changeAgreementTerms(agreement.id, body, key),
    onSuccess: onClose,
  });
  return (
    <ChangeForm
      title="Change future support terms"
      description="The fee changes from the next billing date after today. Existing and missed earlier periods retain their terms. No proration."
      button="Schedule these terms"
      error={invalid ?? change.error}
      busy={change.isPending}
      onClose={onClose}
      onSubmit={() => {
        const cents = check(() => parseDollars(fee.trim()));
        if (cents !== undefined) change.mutate({ fee: cents, endDate: endDate === "" ? null : endDate });
      }}
    >
      <Field label="New period fee · USD">
        <input required inputMode="decimal" value={fee} onChange={(event) => setFee(event.target.value)} />
      </Field>
      <Field label="Stop generating periods on · optional">
        <input type="date" value={endDate} onChange={(event) => setEndDate(event.target.value)} />
      </Field>
    </ChangeForm>
  );
}
