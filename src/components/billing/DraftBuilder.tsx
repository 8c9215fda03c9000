import "./billing.css";
import { useState } from "react";
import { createDraft } from "../../lib/api/billing";
import { draftRequest, everySelected, sourceSubtitle, sourceTitle, sumAmounts, type GroupBy } from "../../lib/billable-sources";
import { formatMoney } from "../../lib/format";
import { navigate } from "../../lib/navigation";
import type { BillableSource } from "../../lib/schemas/billing";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { Field } from "../ui/Field";
import { BILLING_DRAFT_FINE_PRINT } from "../ui/Headings";
import { Modal, ModalActions } from "../ui/Modal";

interface DraftBuilderProps {
  clientId: string;
  clientName: string;
  /** The client's eligible sources, already limited to a period where one applies. */
  sources: readonly BillableSource[];
  onClose: () => void;
}

/** Chooses a client's work for a new draft. The draft's key is made when the dialog opens. */
export function DraftBuilder({ clientId, clientName, sources, onClose }: DraftBuilderProps) {
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set(sources.map((source) => source.id)));
  const [groupBy, setGroupBy] = useState<GroupBy>("project");
  const chosen = sources.filter((source) => selected.has(source.id));
  const create = useWorkspaceMutation({
    send: (_none: void, key) => createDraft(draftRequest(clientId, groupBy, chosen), key),
    onSuccess: ({ id }) => {
      onClose();
      navigate(`/invoice/${id}`);
    },
  });
  const toggle = (id: string, on: boolean) =>
    setSelected((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  return (
    <Modal
      wide
      title={`Draft for ${clientName}`}
      description="Choose the work to include. Creating a draft won’t send an invoice or charge a card."
      onClose={onClose}
      footer={
        <>
          <ModalActions
            error={create.error}
            submitLabel="Create draft"
            busy={create.isPending}
            disabled={chosen.length === 0}
            onSubmitClick={() => create.mutate()}
          >
            <span className="draft-subtotal">
              <small className="muted">Estimated selected subtotal</small>{" "}
              <strong className="mono">{formatMoney(sumAmounts(chosen), true)}</strong>
            </span>
          </ModalActions>
          <p className="fine-print">{BILLING_DRAFT_FINE_PRINT}</p>
        </>
      }
    >
      <div className="draft-toolbar">
        <label className="checkbox">
          <input
            type="checkbox"
            checked={everySelected(sources, selected)}
            onChange={(event) => setSelected(new Set(event.target.checked ? sources.map((source) => source.id) : []))}
          />
          Select eligible work
        </label>
        <Field label="Group invoice lines">
          <select value={groupBy} onChange={(event) => setGroupBy(event.target.value as GroupBy)}>
            <option value="project">Group by project</option>
            <option value="task">Group by task</option>
            <option value="date">Group by date</option>
          </select>
        </Field>
      </div>
      <ul className="source-list">
        {sources.map((source) => (
          <li key={source.id}>
            <label className="source-row">
              <input type="checkbox" checked={selected.has(source.id)} onChange={(event) => toggle(source.id, event.target.checked)} />
              <span>
                <strong>{sourceTitle(source)}</strong>
                <small className="muted">{sourceSubtitle(source)}</small>
              </span>
              <span className="mono">{formatMoney(source.amount, true)}</span>
            </label>
          </li>
        ))}
      </ul>
    </Modal>
  );
}
