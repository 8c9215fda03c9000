import { useMemo, useState, type FormEvent } from "react";
import { createEntry } from "../../lib/api/entries";
import { deviceTimeZone } from "../../lib/format";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import { workableProjects } from "../../lib/workable-projects";
import { Field } from "../ui/Field";
import { Modal, ModalActions } from "../ui/Modal";
import {
  clearDraft,
  defaultFields,
  draftKeyHolder,
  manualInterval,
  readDraft,
  writeDraft,
  type ManualTimeFields,
} from "./manual-time";

/** What "Duplicate work context" and a project's "Add time" start the form from. */
export interface ManualTimeStart {
  projectId: string;
  description?: string;
  billable?: boolean;
}

interface ManualTimeDialogProps {
  onClose: () => void;
  /** Present when duplicating an entry: the dialog then tracks that work again. */
  duplicate?: ManualTimeStart;
  /** A project to start on, when opened from that project. */
  projectId?: string;
}

function initialFields(duplicate: ManualTimeStart | undefined, projectId: string | undefined): ManualTimeFields {
  const { key: _key, ...draft } = readDraft(window.sessionStorage);
  const fields = { ...defaultFields(new Date()), ...draft };
  if (duplicate) {
    fields.project = duplicate.projectId;
    fields.description = duplicate.description ?? fields.description;
    if (duplicate.billable !== undefined) fields.billable = String(duplicate.billable);
  } else if (projectId) {
    fields.project = projectId;
  }
  return fields;
}

/** Work already done, entered by hand; its draft and key survive a failed save. */
export function ManualTimeDialog({ onClose, duplicate, projectId }: ManualTimeDialogProps) {
  const { snapshot } = useWorkspace();
  const projects = useMemo(() => workableProjects(snapshot), [snapshot]);
  const [fields, setFields] = useState(() => initialFields(duplicate, projectId));
  const [acknowledgeOverlap, setAcknowledgeOverlap] = useState(false);
  const [keys] = useState(() => draftKeyHolder(window.sessionStorage));

  const save = useWorkspaceMutation({
    keys,
    send: (body: Parameters<typeof createEntry>[0], key) => createEntry(body, key),
    onSuccess: () => {
      clearDraft(window.sessionStorage);
      onClose();
    },
  });

  const change = (name: keyof ManualTimeFields, value: string) => {
    const next = { ...fields, [name]: value };
    setFields(next);
    // The key is made on the first change and kept until the entry is saved.
    writeDraft(window.sessionStorage, { ...next, key: keys.current() });
  };
  const text = (name: keyof ManualTimeFields) => ({
    name,
    value: fields[name],
    onChange: (event: { target: { value: string } }) => change(name, event.target.value),
  });

  const [formError, setFormError] = useState<string | null>(null);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const result = manualInterval(fields);
    if (!result.ok) {
      setFormError(result.message);
      return;
    }
    setFormError(null);
    // Whatever happens next, the typed form and its key stay in the draft.
    writeDraft(window.sessionStorage, { ...fields, key: keys.current() });
    save.mutate({
      projectId: fields.project,
      description: fields.description,
      startedAt: result.interval.startedAt.toISOString(),
      endedAt: result.interval.endedAt.toISOString(),
      billable: fields.billable === "true",
      acknowledgeOverlap,
    });
  };

  return (
    <Modal
      title={duplicate ? "Track this work again" : "Add a little time"}
      description={`Enter work you’ve already done. Dates use this device’s time zone (${deviceTimeZone()}).`}
      onClose={onClose}
      onSubmit={submit}
      footer={<ModalActions error={formError ?? save.error} onCancel={onClose} submitLabel="Save time" busy={save.isPending} />}
    >
      <Field label="Project">
        <select required {...text("project")}>
          <option value="" disabled>
            Choose a project
          </option>
          {projects.map((project) => (
            <option key={project.id} value={project.id}>
              {project.client_name} / {project.name}
            </option>
          ))}
        </select>
      </Field>
      <Field label="What did you work on?">
        <textarea
          rows={3}
          maxLength={2000}
          placeholder="Implemented account permissions and added regression tests"
          {...text("description")}
        />
      </Field>
      <div className="segmented" role="radiogroup" aria-label="How to enter the time">
        {(
          [
            ["duration", "Duration"],
            ["range", "Start & end"],
          ] as const
        ).map(([mode, label]) => (
          <label key={mode} className={fields.mode === mode ? "segment active" : "segment"}>
            <input
              type="radio"
              name="mode"
              value={mode}
              checked={fields.mode === mode}
              onChange={() => change("mode", mode)}
            />
            {label}
          </label>
        ))}
      </div>
      {fields.mode === "duration" ? (
        <div className="form-grid">
          <Field label="Hours">
            <input type="number" min={0} max={168} step="any" {...text("hours")} />
          </Field>
          <Field label="Minutes">
            <input type="number" min={0} max={59} step={1} {...text("minutes")} />
          </Field>
          <Field label="Date">
            <input type="date" required {...text("date")} />
          </Field>
          <Field label="Finished at">
            <input type="time" required {...text("time")} />
          </Field>
        </div>
      ) : (
        <div className="form-grid">
          <Field label="Started">
            <input type="datetime-local" required {...text("start")} />
          </Field>
          <Field label="Finished">
            <input type="datetime-local" required {...text("end")} />
          </Field>
        </div>
      )}
      <label className="checkbox">
        <input
          type="checkbox"
          name="billable"
          checked={fields.billable === "true"}
          onChange={(event) => change("billable", String(event.target.checked))}
        />
        Billable project work
      </label>
      <label className="checkbox">
        <input type="checkbox" checked={acknowledgeOverlap} onChange={(event) => setAcknowledgeOverlap(event.target.checked)} />
        I reviewed and want to keep any overlapping time
      </label>
      <p className="fine-print">Fixed-price, support, and covered prepaid time won’t become an hourly charge.</p>
    </Modal>
  );
}
