import { Button } from "../../components/ui/Button";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { Modal } from "../../components/ui/Modal";
import { reviewEntries } from "../../lib/api/entries";
import { plural } from "../../lib/plural";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";

interface Props {
  entries: readonly { id: string; version: number }[];
  onClose: () => void;
}

/** Confirms, then marks the listed entries reviewed through one request. */
export function MarkAllReviewedDialog({ entries, onClose }: Props) {
  const review = useWorkspaceMutation({ send: (_: void, key) => reviewEntries(entries, key), onSuccess: onClose });
  const count = plural(entries.length, "entry", "entries");
  return (
    <Modal
      title={`Mark ${count} reviewed?`}
      description="Each keeps its description, time and rate. Entries without a description stay in Needs review."
      onClose={onClose}
    >
      <ErrorMessage error={review.error} />
      <div className="modal-actions">
        <Button kind="ghost" onClick={onClose}>
          Cancel
        </Button>
        <Button busy={review.isPending} onClick={() => review.mutate()}>
          Mark {count} reviewed
        </Button>
      </div>
    </Modal>
  );
}
