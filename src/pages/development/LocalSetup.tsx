import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { Collapsible } from "../../components/ui/Collapsible";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { Field } from "../../components/ui/Field";
import { createRepository, sendSession } from "../../lib/api/development";
import {
  configureRepository,
  discoverRepositories,
  finishLocalSession,
  readTrackingState,
  removeLocalSession,
  saveThresholds,
  type DiscoverySource,
} from "../../lib/api/tracking";
import { formatHours } from "../../lib/format";
import type { LocalDevelopment, LocalRepository } from "../../lib/schemas/tracking";
import { queryKeys } from "../../lib/query-client";
import { RequestError } from "../../lib/request-error";
import type { RepositoryRecord } from "../../lib/schemas/workspace";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { thresholdMinutes, thresholdsFromMinutes, type ThresholdMinutes } from "./thresholds";

interface LocalSetupProps {
  workspaceId: string;
  local: LocalDevelopment;
  /** The snapshot's server repositories, to connect to by identity. */
  serverRepositories: readonly RepositoryRecord[];
}

/** Approved local repositories, their sessions and the thresholds (desktop only). */
export function LocalSetup({ workspaceId, local, serverRepositories }: LocalSetupProps) {
  const queryClient = useQueryClient();
  const [error, setError] = useState<Error | null>(null);
  const [manualPath, setManualPath] = useState("");
  const [thresholds, setThresholds] = useState<ThresholdMinutes>(() => thresholdMinutes(local.settings));

  // Every command of the panel is one change: after it the panel reads the
  // tracker again, caches what it read, and everything is refreshed.
  const change = useWorkspaceMutation<{ name: string; run: (key: string) => Promise<void> }>({
    send: async ({ run }, key) => {
      await run(key);
      const state = await readTrackingState(workspaceId);
      queryClient.setQueryData<LocalDevelopment>(queryKeys.localDevelopment(workspaceId), (previous) => ({
        ...state,
        ...(previous?.syncError === undefined ? {} : { syncError: previous.syncError }),
      }));
    },
    report: setError,
  });
  const busy = change.isPending ? change.variables?.name : undefined;
  const run = (name: string, action: (key: string) => Promise<void>) => change.mutate({ name, run: action });

  const discover = (name: string, source: DiscoverySource) => run(name, () => discoverRepositories(workspaceId, source));

  const connect = (repository: LocalRepository) =>
    run(`connect ${repository.id}`, async (key) => {
      const existing = serverRepositories.find((record) => record.identity === repository.identity);
      const serverId =
        existing?.id ??
        (await createRepository({ projectId: null, identity: repository.identity, alias: repository.name }, key));
      // Connected repositories start manual; their settings panel enables tracking.
      await configureRepository(repository.id, serverId, "manual");
    });

  const names = new Map(local.repositories.map((repository) => [repository.id, repository]));

  return (
    <section className="local-setup" aria-label="Approved local repositories">
      <h3>Approved local repositories</h3>
      <div className="button-row">
        <Button kind="secondary" busy={busy === "choose"} onClick={() => discover("choose", { kind: "picker" })}>
          Choose repository
        </Button>
        <Button kind="secondary" busy={busy === "discover"} onClick={() => discover("discover", { kind: "workspace" })}>
          Discover in workspace
        </Button>
      </div>
      <p className="fine-print">
        Discovery is limited to the selected directory, four levels and 2,000 directories. Every result starts disabled.
        Re-select a moved repository to update its path.
      </p>
      <form
        className="inline-form"
        onSubmit={(event) => {
          event.preventDefault();
          discover("path", { kind: "path", path: manualPath });
        }}
      >
        <Field label="Repository path (manual)">
          <input
            required
            value={manualPath}
            placeholder="/path/to/approved/repository"
            onChange={(event) => setManualPath(event.target.value)}
          />
        </Field>
        <Button type="submit" kind="secondary" busy={busy === "path"}>
          Add repository path
        </Button>
      </form>

      <ul className="local-list">
        {local.repositories.map((repository) => (
          <li key={repository.id} className="local-row">
            <div>
              <strong>{repository.name}</strong>
              <p className="muted">{`${repository.branch} · ${repository.mode} · ${repository.path}`}</p>
              <ErrorMessage error={repository.error} />
            </div>
            <div className="button-row">
              {repository.mode !== "manual" ? (
                <Button
                  kind="secondary"
                  busy={busy === `pause ${repository.id}`}
                  onClick={() =>
                    run(`pause ${repository.id}`, () => configureRepository(repository.id, repository.serverId, "manual"))
                  }
                >
                  Pause tracking on this device
                </Button>
              ) : null}
              {repository.serverId ? (
                <Button
                  kind="ghost"
                  busy={busy === `finish ${repository.id}`}
                  onClick={() => run(`finish ${repository.id}`, () => finishLocalSession(repository.id))}
                >
                  Finish current session for review
                </Button>
              ) : (
                <Button busy={busy === `connect ${repository.id}`} onClick={() => connect(repository)}>
                  {`Connect ${repository.name}`}
                </Button>
              )}
            </div>
          </li>
        ))}
      </ul>

      <ul className="local-list">
        {local.sessions.map((session) => {
          const repository = names.get(session.repositoryId);
          const closed = session.state !== "active" && session.state !== "paused";
          return (
            <li key={session.id} className="local-row">
              <div>
                <Badge status={session.state} />{" "}
                {`${repository?.name ?? "Repository"} · ${session.branch} · ${formatHours(session.inferredSeconds)} inferred`}
              </div>
              {closed ? (
                <div className="button-row">
                  <Button
                    kind="secondary"
                    busy={busy === `send ${session.id}`}
                    onClick={() =>
                      run(`send ${session.id}`, async () => {
                        if (!repository) throw new RequestError("NOT_LINKED", "Link this repository before reviewing its sessions.");
                        await sendSession(session, repository, local.settings.mergeSeconds);
                      })
                    }
                  >
                    Review short or uncertain session
                  </Button>
                  <Button
                    kind="ghost"
                    busy={busy === `delete ${session.id}`}
                    onClick={() => run(`delete ${session.id}`, () => removeLocalSession(session.id))}
                  >
                    Delete local activity
                  </Button>
                </div>
              ) : null}
            </li>
          );
        })}
      </ul>

      <Collapsible summary="Session thresholds" className="thresholds">
        <p className="fine-print">
          A 30-second poll observes metadata changes. Short gaps are inferred; idle and interrupted gaps are excluded. Short
          sessions stay here until explicitly sent for review.
        </p>
        <form
          className="form-grid"
          onSubmit={(event) => {
            event.preventDefault();
            const settings = thresholdsFromMinutes(thresholds);
            if (typeof settings === "string") {
              setError(new RequestError("INVALID", settings));
              return;
            }
            run("thresholds", () => saveThresholds(settings));
          }}
        >
          <Field label="Idle threshold (minutes)">
            <input
              type="number"
              required
              min={1}
              max={120}
              step="any"
              value={thresholds.idle}
              onChange={(event) => setThresholds({ ...thresholds, idle: event.target.value })}
            />
          </Field>
          <Field label="Merge gap (minutes)">
            <input
              type="number"
              required
              min={1}
              max={60}
              step="any"
              value={thresholds.merge}
              onChange={(event) => setThresholds({ ...thresholds, merge: event.target.value })}
            />
          </Field>
          <Field label="Minimum suggestion (minutes)">
            <input
              type="number"
              required
              min={0}
              max={60}
              step="any"
              value={thresholds.minimum}
              onChange={(event) => setThresholds({ ...thresholds, minimum: event.target.value })}
            />
          </Field>
          <div className="button-row">
            <Button type="submit" busy={busy === "thresholds"}>
              Save thresholds
            </Button>
          </div>
        </form>
      </Collapsible>
      <ErrorMessage error={error} />
    </section>
  );
}
