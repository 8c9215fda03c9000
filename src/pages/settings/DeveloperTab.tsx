import { useState } from "react";
import { Copy, KeyRound } from "lucide-react";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { Field } from "../../components/ui/Field";
import { SectionHeading } from "../../components/ui/Headings";
import { Modal, ModalActions } from "../../components/ui/Modal";
import { createDevice, revokeDevice, useDevices } from "../../lib/api/devices";
import { createRepository } from "../../lib/api/development";
import { previewMetadata, selectRepository, uploadMetadata } from "../../lib/api/repositories";
import { formatShortDate } from "../../lib/format";
import { isDesktop } from "../../lib/native";
import { queryKeys } from "../../lib/query-client";
import type { CommitContext } from "../../lib/schemas/requests";
import type { Device } from "../../lib/schemas/account";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import type { TabProps } from "./tab-props";

export const CLI_EXAMPLES = [
  "kes login",
  "kes projects",
  "kes link --project <project-id>",
  'kes start --description "Account permissions"',
  "kes context --since 2026-09-01",
  "kes stop",
];

/** The date seven days before `now`, as a UTC calendar date. */
export function defaultSince(now: Date = new Date()): string {
  return new Date(now.getTime() - 7 * 86_400_000).toISOString().slice(0, 10);
}

function DeviceRow({ device, zone, onError }: TabProps & { device: Device; zone: string }) {
  const revoke = useWorkspaceMutation({
    send: (_: void, key) => revokeDevice(device.id, key),
    invalidates: [queryKeys.devices],
    report: onError,
  });
  return (
    <li className="row">
      <strong>{device.name}</strong>
      <span className="muted">{device.scopes.join(" · ")}</span>
      <span className="muted">Expires {formatShortDate(device.expires_at, zone)}</span>
      <Badge status={device.revoked_at ? "revoked" : "active"} label={device.revoked_at ? "Revoked" : "Active"} />
      <Button kind="ghost" disabled={Boolean(device.revoked_at)} busy={revoke.isPending} onClick={() => revoke.mutate()}>
        Revoke
      </Button>
    </li>
  );
}

export function DeveloperTab({ onError, desktop = isDesktop }: TabProps & { desktop?: boolean }) {
  const { snapshot } = useWorkspace();
  const devices = useDevices(true);
  const [credential, setCredential] = useState<string | null>(null);
  const [identity, setIdentity] = useState<string | null>(null);
  const [projectId, setProjectId] = useState(() => snapshot.projects[0]?.id ?? "");
  const [since, setSince] = useState(() => defaultSince());
  const [subjects, setSubjects] = useState(false);
  const [branches, setBranches] = useState(false);
  const [preview, setPreview] = useState<CommitContext | null>(null);

  const createCredential = useWorkspaceMutation({
    send: (_: void, key) => createDevice("cli", key),
    invalidates: [queryKeys.devices],
    onSuccess: setCredential,
    report: onError,
  });
  // Picking and previewing are local commands: nothing cached changes.
  const select = useWorkspaceMutation({
    send: () => selectRepository(),
    invalidates: [],
    onSuccess: setIdentity,
    report: onError,
  });
  const showPreview = useWorkspaceMutation({
    send: () => previewMetadata({ since, subjects, branches }),
    invalidates: [],
    onSuccess: (shown) => {
      upload.reset();
      setPreview(shown);
    },
    report: onError,
  });
  const link = useWorkspaceMutation({
    send: (_: void, key) => createRepository({ projectId, identity: identity ?? "", alias: "" }, key),
    report: onError,
  });
  // Its failure stays in the preview dialog, beside what was about to be shared.
  const upload = useWorkspaceMutation({
    send: (shown: CommitContext, key) => uploadMetadata(shown, key),
    onSuccess: () => setPreview(null),
  });

  const projectName = (id: string | null) => snapshot.projects.find((project) => project.id === id)?.name ?? "No project";

  return (
    <div className="settings-section">
      <SectionHeading title="A genuine connection to your work" />
      <p className="muted">An explicitly linked repository suggests a project. It never reconstructs hours from commits.</p>
      <pre className="code-block">{CLI_EXAMPLES.join("\n")}</pre>
      <Button
        kind="secondary"
        icon={<KeyRound size={14} aria-hidden="true" />}
        busy={createCredential.isPending}
        onClick={() => createCredential.mutate()}
      >
        Create CLI credential
      </Button>
      <p className="muted small">
        Scoped to read, timers, and context ingestion. Cannot approve invoices or charge customers. Tokens are displayed
        once and stored only as hashes.
      </p>

      <SectionHeading title="Linked repositories" />
      <ul className="rows">
        {snapshot.repositories.map((repository) => (
          <li key={repository.id} className="row">
            <span className="mono">{repository.identity}</span>
            <span className="muted">{projectName(repository.project_id)}</span>
          </li>
        ))}
      </ul>
      {desktop ? (
        <div className="repository-tools">
          <Button
            kind="secondary"
            busy={select.isPending}
            onClick={() => select.mutate()}
          >
            Select local repository
          </Button>
          {identity ? (
            <div className="repository-link">
              <p className="mono">{identity}</p>
              <Field label="Link to project">
                <select value={projectId} onChange={(event) => setProjectId(event.target.value)}>
                  {snapshot.projects.map((project) => (
                    <option key={project.id} value={project.id}>
                      {project.client_name} / {project.name}
                    </option>
                  ))}
                </select>
              </Field>
              <Button
                busy={link.isPending}
                disabled={!projectId}
                onClick={() => link.mutate()}
              >
                Confirm repository mapping
              </Button>
              <div className="preview-options">
                <Field label="Commits since">
                  <input type="date" value={since} onChange={(event) => setSince(event.target.value)} />
                </Field>
                <label className="checkbox">
                  <input type="checkbox" checked={subjects} onChange={(event) => setSubjects(event.target.checked)} />
                  Include commit subjects
                </label>
                <label className="checkbox">
                  <input type="checkbox" checked={branches} onChange={(event) => setBranches(event.target.checked)} />
                  Include branch names
                </label>
                <Button
                  kind="secondary"
                  busy={showPreview.isPending}
                  onClick={() => showPreview.mutate()}
                >
                  Preview metadata
                </Button>
              </div>
            </div>
          ) : null}
        </div>
      ) : (
        <p className="muted">
          Select repositories with the Kestrum desktop app or the kes command-line tool. Absolute paths stay on your device.
        </p>
      )}

      <SectionHeading title="Connected devices" />
      {devices.isError ? (
        <ErrorMessage error={devices.error} />
      ) : (
        <ul className="rows">
          {devices.data?.map((device) => (
            <DeviceRow key={device.id} device={device} zone={snapshot.workspace.timezone} onError={onError} />
          ))}
        </ul>
      )}

      {credential ? (
        <Modal
          title="Your new CLI credential"
          description="Copy it now and paste it into kes login. Only its hash is stored on the server. Don’t put this credential in source control."
          onClose={() => setCredential(null)}
        >
          <Field label="CLI credential">
            <input readOnly value={credential} className="mono" onFocus={(event) => event.target.select()} />
          </Field>
          <div className="modal-actions">
            <Button
              kind="secondary"
              icon={<Copy size={14} aria-hidden="true" />}
              onClick={() => navigator.clipboard.writeText(credential).catch((failure: Error) => onError(failure))}
            >
              Copy CLI credential
            </Button>
          </div>
        </Modal>
      ) : null}

      {preview ? (
        <Modal
          wide
          title="Exactly what will be shared"
          description="No source code, diffs, filesystem paths, or environment files. Subjects and branches can contain sensitive information; review them before upload."
          onClose={() => setPreview(null)}
          footer={
            <ModalActions
              error={upload.error}
              onCancel={() => setPreview(null)}
              cancelLabel="Keep local"
              submitLabel="Upload this metadata"
              busy={upload.isPending}
              onSubmitClick={() => upload.mutate(preview)}
            />
          }
        >
          <pre className="code-block preview-json">{JSON.stringify(preview, null, 2)}</pre>
        </Modal>
      ) : null}
    </div>
  );
}
