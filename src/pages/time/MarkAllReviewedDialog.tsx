import { Modal, ModalActions } from "../../components/ui/Modal";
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
      footer={
        <ModalActions
          error={review.error}
          onCancel={onClose}
          submitLabel={`Mark ${count} reviewed`}
          busy={review.isPending}
          onSubmitClick={() => review.mutate()}
        />
      }
    />
  );
}
