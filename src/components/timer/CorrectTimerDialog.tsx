import { useState, type FormEvent } from "react";
import { correctTimer } from "../../lib/api/timer";
import { parseLocalDateTime } from "../../lib/local-time";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { Field } from "../ui/Field";
import { Modal, ModalActions } from "../ui/Modal";

interface CorrectTimerDialogProps {
  timer: { id: string; version: number };
  onClose: () => void;
}

/** Stops the timer at the moment the user says the work finished. */
export function CorrectTimerDialog({ timer, onClose }: CorrectTimerDialogProps) {
  const [value, setValue] = useState("");
  const correct = useWorkspaceMutation({
    send: async (text: string, key) => {
      const endedAt = parseLocalDateTime(text);
      if (!endedAt) throw new Error("Enter the date and time the work finished.");
      return correctTimer(timer, endedAt, key);
    },
    onSuccess: onClose,
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    correct.mutate(value);
  };

  return (
    <Modal
      title="Set the actual end time"
      description="No time is silently deducted. This records your explicit correction."
      onClose={onClose}
      onSubmit={submit}
      footer={<ModalActions error={correct.error} submitLabel="Correct & stop timer" busy={correct.isPending} />}
    >
      <Field label="Work finished at">
        <input type="datetime-local" required value={value} onChange={(event) => setValue(event.target.value)} />
      </Field>
    </Modal>
  );
}
