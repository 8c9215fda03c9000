import { navigate } from "../../lib/navigation";
import { Button } from "../ui/Button";
import { Modal } from "../ui/Modal";

/** Stands in for the manual-time form until the Time screen brings it. */
export function ManualTimeDialog({ onClose }: { onClose: () => void }) {
  return (
    <Modal title="Add manual time" description="Record work you did away from the timer." onClose={onClose}>
      <p className="muted">Manual time entry opens on the Time screen.</p>
      <div className="modal-actions">
        <Button
          kind="secondary"
          onClick={() => {
            onClose();
            navigate("/time");
          }}
        >
          Go to Time
        </Button>
      </div>
    </Modal>
  );
}
