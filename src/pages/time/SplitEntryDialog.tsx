import { useState, type FormEvent } from "react";
import { Field } from "../../components/ui/Field";
import { Modal, ModalActions } from "../../components/ui/Modal";
import { changeEntry } from "../../lib/api/entries";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { splitMinuteChoices } from "./split";

interface SplitEntry {
  id: string;
  version: number;
  description: string;
  actual_seconds: number;
}

/** Cuts an entry in two at a whole minute; the first part keeps the chosen minutes. */
export function SplitEntryDialog({ entry, onClose }: { entry: SplitEntry; onClose: () => void }) {
  const choices = splitMinuteChoices(entry.actual_seconds);
  const [minutes, setMinutes] = useState(() => String(choices[Math.floor((choices.length - 1) / 2)] ?? 1));
  const split = useWorkspaceMutation({
    send: (splitSeconds: number, key) => changeEntry(entry.id, { version: entry.version, splitSeconds }, key),
    onSuccess: onClose,
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    split.mutate(Number(minutes) * 60);
  };
  return (
    <Modal
      title="Split this entry"
      description={entry.description.trim() || "Add a work description"}
      onClose={onClose}
      onSubmit={submit}
      footer={<ModalActions error={split.error} onCancel={onClose} submitLabel="Split entry" busy={split.isPending} />}
    >
      <Field label="Minutes in the first part">
        <select value={minutes} onChange={(event) => setMinutes(event.target.value)}>
          {choices.map((choice) => (
            <option key={choice} value={choice}>
              {choice}
            </option>
          ))}
        </select>
      </Field>
    </Modal>
  );
}
