import { Button } from "../../components/ui/Button";
import { Collapsible } from "../../components/ui/Collapsible";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { Field } from "../../components/ui/Field";
import { saveRepositorySettings } from "../../lib/api/development";
import { configureRepository } from "../../lib/api/tracking";
import type { LocalRepository } from "../../lib/schemas/tracking";
import type { RepositoryRecord } from "../../lib/schemas/workspace";
import { useKeptDraft } from "../../lib/use-kept-draft";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { ProjectTaskSelects, type ProjectChoices } from "./ProjectTaskSelects";
import {
  modeAfterSave,
  NEW_RULE,
  repositoryDraft,
  repositorySettingsBody,
  repositorySummary,
  type RepositoryDraft,
  type RuleDraft,
} from "./repository-settings";

const TRACKING_FINE_PRINT =
  "Disabling tracking selects Manual mode. Only approved local directories are observed. Branch names, commit hashes and session timestamps are synchronized; paths and raw file metadata stay local. No source code, screenshots or keystrokes. Keep the desktop app running to observe activity.";

interface RepositorySettingsPanelProps {
  record: RepositoryRecord;
  /** The repository on this device linked to `record`, if any. */
  local: LocalRepository | undefined;
  choices: ProjectChoices;
}

function lastActivity(seconds: number | null): string {
  return seconds === null ? "none" : new Date(seconds * 1000).toLocaleString();
}

export function RepositorySettingsPanel({ record, local, choices }: RepositorySettingsPanelProps) {
  const { draft, setDraft, base, changedUnderneath, discard, markSaved } = useKeptDraft(`${record.version}|${local?.mode ?? ""}`, () =>
    repositoryDraft(record, local),
  );
  const editedVersion = Number(base.split("|")[0]);
  const save = useWorkspaceMutation<RepositoryDraft>({
    send: async (values) => {
      await saveRepositorySettings(record.id, repositorySettingsBody(values, editedVersion));
      markSaved(values);
      if (local) await configureRepository(local.id, local.serverId, modeAfterSave(values));
    },
  });
  const update = (change: Partial<RepositoryDraft>) => setDraft((now) => ({ ...now, ...change }));
  const updateRule = (index: number, change: Partial<RuleDraft>) =>
    setDraft((now) => ({ ...now, rules: now.rules.map((rule, i) => (i === index ? { ...rule, ...change } : rule)) }));

  return (
    <Collapsible className="repository-settings" summary={repositorySummary(record, local)}>
      {local ? (
        <p className="fine-print">
          {local.path}
          <br />
          {`${local.branch} · default: ${local.defaultBranch ?? "unknown"} · last activity: ${lastActivity(local.lastActivity)}`}
        </p>
      ) : null}
      {changedUnderneath ? (
        <div className="kept-edits" role="status">
          <span>These settings changed while you were editing. Your edits are kept until you save or discard them.</span>
          <Button kind="ghost" onClick={discard}>
            Discard my edits
          </Button>
        </div>
      ) : null}
      <form
        className="form-grid"
        onSubmit={(event) => {
          event.preventDefault();
          save.mutate(draft);
        }}
      >
        <ProjectTaskSelects
          choices={choices}
          projectId={draft.projectId}
          taskId={draft.taskId}
          onChange={(projectId, taskId) => update({ projectId, taskId })}
        />
        <label className="check">
          <input type="checkbox" checked={draft.billable} onChange={(event) => update({ billable: event.target.checked })} />
          Default billable suggestion
        </label>
        <fieldset className="branch-rules">
          <legend>Branch overrides</legend>
          <p className="fine-print">
            Exact rules win over wildcards. Multiple matching wildcard rules remain unassigned. * matches any characters; ?
            matches one.
          </p>
          {draft.rules.map((rule, index) => {
            const n = index + 1;
            return (
              <div className="branch-rule" key={index}>
                <Field label={`Branch pattern ${n}`}>
                  <input
                    value={rule.pattern}
                    placeholder="feature/client-a-*"
                    onChange={(event) => updateRule(index, { pattern: event.target.value })}
                  />
                </Field>
                <ProjectTaskSelects
                  choices={choices}
                  projectId={rule.projectId}
                  taskId={rule.taskId}
                  projectLabel={`Rule ${n} project / client`}
                  taskLabel={`Rule ${n} task (optional)`}
                  onChange={(projectId, taskId) => updateRule(index, { projectId, taskId })}
                />
                <label className="check">
                  <input
                    type="checkbox"
                    checked={rule.billable}
                    onChange={(event) => updateRule(index, { billable: event.target.checked })}
                  />
                  Billable
                </label>
                <Button
                  kind="ghost"
                  onClick={() => setDraft((now) => ({ ...now, rules: now.rules.filter((_, i) => i !== index) }))}
                >
                  {`Remove rule ${n}`}
                </Button>
              </div>
            );
          })}
          <Button kind="secondary" onClick={() => setDraft((now) => ({ ...now, rules: [...now.rules, { ...NEW_RULE }] }))}>
            Add branch rule
          </Button>
        </fieldset>
        <label className="check">
          <input
            type="checkbox"
            checked={draft.trackingEnabled}
            onChange={(event) => update({ trackingEnabled: event.target.checked })}
          />
          Enable repository tracking and share session summaries with my Kestrum workspace
        </label>
        {local ? (
          <Field label="Tracking mode">
            <select
              value={draft.mode}
              onChange={(event) => update({ mode: event.target.value === "automatic" ? "automatic" : "assisted" })}
            >
              <option value="assisted">Assisted — review every entry</option>
              <option value="automatic">Automatic observation — opt in; still review before billing</option>
            </select>
          </Field>
        ) : null}
        <p className="fine-print">{TRACKING_FINE_PRINT}</p>
        <div className="button-row">
          <Button type="submit" busy={save.isPending}>
            Save repository settings
          </Button>
        </div>
        <ErrorMessage error={save.error} />
      </form>
    </Collapsible>
  );
}
