import { useState, type FormEvent } from "react";
import { changeEntry, type EntryChange } from "../../lib/api/entries";
import { localDateTimeInput, parseLocalDateTime } from "../../lib/local-time";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { Button } from "../ui/Button";
import { Field } from "../ui/Field";
import { Modal, ModalActions } from "../ui/Modal";

export interface ReviewedEntry {
  id: string;
  version: number;
  description: string;
  started_at: string;
  ended_at: string;
  billable: boolean;
  rate: number;
}

/** Builds the review's change; throws with the message to show when the corrected times are unusable. */
export function reviewChange(
  entry: Pick<ReviewedEntry, "version">,
  form: { description: string; correcting: boolean; start: string; end: string; billable: boolean; acknowledgeOverlap: boolean },
): EntryChange {
  const change: EntryChange = { version: entry.version, description: form.description, reviewed: true };
  if (!form.correcting) return change;
  const startedAt = parseLocalDateTime(form.start);
  const endedAt = parseLocalDateTime(form.end);
  if (!startedAt || !endedAt) throw new Error("Enter the actual start and end as dates and times.");
  if (endedAt <= startedAt) throw new Error("The end must be after the start.");
  return {
    ...change,
    startedAt: startedAt.toISOString(),
    endedAt: endedAt.toISOString(),
    billable: form.billable,
    acknowledgeOverlap: form.acknowledgeOverlap,
  };
}

/** Describes an entry for its client, corrects its time, marks it reviewed, or removes it. */
export function ReviewEntryDialog({ entry, onClose }: { entry: ReviewedEntry; onClose: () => void }) {
  const [description, setDescription] = useState(entry.description);
  const [correcting, setCorrecting] = useState(false);
  const [start, setStart] = useState(() => localDateTimeInput(new Date(entry.started_at), true));
  const [end, setEnd] = useState(() => localDateTimeInput(new Date(entry.ended_at), true));
  const [billable, setBillable] = useState(entry.billable);
  const [acknowledgeOverlap, setAcknowledgeOverlap] = useState(false);

  // The review dialog's changes carry no idempotency key.
  const save = useWorkspaceMutation({
    send: (change: EntryChange) => changeEntry(entry.id, change),
    onSuccess: onClose,
  });
  const remove = useWorkspaceMutation({
    send: () => changeEntry(entry.id, { version: entry.version, delete: true }),
    onSuccess: onClose,
  });

  const [formError, setFormError] = useState<unknown>(null);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    try {
      const change = reviewChange(entry, { description, correcting, start, end, billable, acknowledgeOverlap });
      setFormError(null);
      remove.reset();
      save.mutate(change);
    } catch (failure) {
      setFormError(failure);
    }
  };

  return (
    <Modal
      title="Review this work"
      description="Confirmed billing sources are locked when allocated to an invoice."
      onClose={onClose}
      onSubmit={submit}
      footer={
        <ModalActions
          error={formError ?? save.error ?? remove.error}
          submitLabel="Save & mark reviewed"
          busy={save.isPending}
          disabled={remove.isPending}
        >
          <Button
            kind="danger"
            busy={remove.isPending}
            disabled={save.isPending}
            onClick={() => {
              save.reset();
              remove.mutate();
            }}
          >
            Remove unbilled entry
          </Button>
        </ModalActions>
      }
    >
      <Field label="Client-facing work description">
        <textarea required rows={4} maxLength={2000} value={description} onChange={(event) => setDescription(event.target.value)} />
      </Field>
      <label className="checkbox">
        <input type="checkbox" checked={correcting} onChange={(event) => setCorrecting(event.target.checked)} />
        Correct the time or billable classification
      </label>
      {correcting ? (
        <>
          <div className="form-grid">
            <Field label="Actual start · device time">
              <input type="datetime-local" step={1} required value={start} onChange={(event) => setStart(event.target.value)} />
            </Field>
            <Field label="Actual end · device time">
              <input type="datetime-local" step={1} required value={end} onChange={(event) => setEnd(event.target.value)} />
            </Field>
          </div>
          <label className="checkbox">
            <input type="checkbox" checked={billable} onChange={(event) => setBillable(event.target.checked)} />
            Billable work
          </label>
          <label className="checkbox">
            <input
              type="checkbox"
              checked={acknowledgeOverlap}
              onChange={(event) => setAcknowledgeOverlap(event.target.checked)}
            />
            I reviewed and want to keep any overlapping time
          </label>
        </>
      ) : null}
      <p className="fine-print">
        Rate snapshot: ${(entry.rate / 100).toFixed(2)}/hour · The rate stays fixed. Correcting prepaid time records reversals.
      </p>
    </Modal>
  );
}
