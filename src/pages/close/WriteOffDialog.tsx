import { Modal, ModalActions } from "../../components/ui/Modal";

interface Props {
  uncovered: string;
  projectName: string;
  busy: boolean;
  error: unknown;
  onConfirm: () => void;
  onClose: () => void;
}

/** Writing off uncovered time gives up billing it, so it is asked once more. */
export function WriteOffDialog({ uncovered, projectName, busy, error, onConfirm, onClose }: Props) {
  return (
    <Modal
      title={`Write off ${uncovered} of ${projectName}?`}
      description="The time stays on record and counts as effort, but it will never be billed."
      onClose={onClose}
      footer={<ModalActions error={error} onCancel={onClose} cancelLabel="Keep it" submitLabel="Write off" busy={busy} onSubmitClick={onConfirm} />}
    >
      {null}
    </Modal>
  );
}
