import { useState, type FormEvent } from "react";
import { Field } from "../../components/ui/Field";
import { Modal, ModalActions } from "../../components/ui/Modal";
import { createProject, updateProject } from "../../lib/api/work";
import { formError } from "../../lib/form-errors";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import type { BillingModel } from "../../lib/schemas/common";
import type { ProjectRecord } from "../../lib/schemas/workspace";
import {
  BILLING_MODEL_OPTIONS,
  projectBody,
  projectEditBody,
  projectFormOf,
  projectHasWork,
  takesFee,
  type ProjectForm,
} from "./project-form";

const fieldMessages = { name: "Enter a project name.", description: "Keep the description under 2,000 characters." };

interface ProjectDialogProps {
  /** Preset client of a new project. */
  clientId?: string;
  /** The project to edit; absent: a new project. */
  project?: ProjectRecord;
  onClose: () => void;
}

/**
 * Creates a project under a client that is not archived (preset when opened
 * from a client), or edits one: its client stays, and its billing model and
 * fee stay once work exists.
 */
export function ProjectDialog({ clientId = "", project, onClose }: ProjectDialogProps) {
  const { snapshot } = useWorkspace();
  const clients = snapshot.clients.filter((client) => client.archived_at === null);
  const [form, setForm] = useState<ProjectForm>(() =>
    project
      ? projectFormOf(project)
      : { name: "", clientId, description: "", model: "hourly", amount: "", estimateHours: "" },
  );
  const termsOpen = !project || !projectHasWork(project.id, snapshot);
  const [invalid, setInvalid] = useState<unknown>(null);
  const create = useWorkspaceMutation({
    send: (body: object, key) => (project ? updateProject(project.id, body, key) : createProject(body, key)),
    onSuccess: onClose,
  });

  const text = (name: Exclude<keyof ProjectForm, "model">) => ({
    value: form[name],
    onChange: (event: { target: { value: string } }) => setForm((current) => ({ ...current, [name]: event.target.value })),
  });
  const chooseModel = (model: BillingModel) =>
    // A fee and a rate are different amounts: switching between them starts the field afresh.
    setForm((current) => ({ ...current, model, amount: takesFee(model) === takesFee(current.model) ? current.amount : "" }));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    let body: object;
    try {
      body = project ? projectEditBody(form, termsOpen) : projectBody(form);
    } catch (failure) {
      setInvalid(formError(failure, fieldMessages));
      return;
    }
    setInvalid(null);
    create.mutate(body);
  };

  const fee = takesFee(form.model);
  // A rate may change at any time (recorded work keeps its own); a fee is the model's term.
  const amountLocked = fee && !termsOpen;
  return (
    <Modal
      title={project ? "Edit project" : "Make room for good work"}
      description={
        project
          ? "Rates apply prospectively: work already recorded keeps its rate."
          : "Choose how this project will be billed. Rates apply prospectively."
      }
      onClose={onClose}
      onSubmit={submit}
      footer={
        <ModalActions
          error={invalid ?? create.error}
          onCancel={onClose}
          submitLabel={project ? "Save project" : "Create project"}
          busy={create.isPending}
        />
      }
    >
      <Field label="Project name">
        <input required maxLength={120} placeholder="Something worth building" {...text("name")} />
      </Field>
      {project ? null : (
        <Field label="Client">
          <select required {...text("clientId")}>
            <option value="" disabled>
              Choose a client
            </option>
            {clients.map((client) => (
              <option key={client.id} value={client.id}>
                {client.name}
              </option>
            ))}
          </select>
        </Field>
      )}
      <Field label="Description">
        <textarea rows={2} maxLength={2000} placeholder="What are we working toward?" {...text("description")} />
      </Field>
      <Field label="Billing model" hint={termsOpen ? undefined : "The billing model stays fixed once work exists."}>
        <select value={form.model} disabled={!termsOpen} onChange={(event) => chooseModel(event.target.value as BillingModel)}>
          {BILLING_MODEL_OPTIONS.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      </Field>
      <div className="form-grid">
        {fee ? (
          <Field label="Agreed fee · USD">
            <input key="fee" required inputMode="decimal" disabled={amountLocked} {...text("amount")} />
          </Field>
        ) : (
          <Field label="Hourly rate · USD">
            <input key="rate" inputMode="decimal" placeholder="Optional" {...text("amount")} />
          </Field>
        )}
        <Field label="Estimated hours">
          <input type="number" step={0.25} min={0.25} placeholder="Optional" {...text("estimateHours")} />
        </Field>
      </div>
    </Modal>
  );
}
