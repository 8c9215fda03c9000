import { useEffect, useMemo, useState } from "react";
import { EmptyState } from "../../components/ui/EmptyState";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { Field } from "../../components/ui/Field";
import { Collapsible } from "../../components/ui/Collapsible";
import { SectionHeading } from "../../components/ui/Headings";
import { useAiOffered } from "../../lib/api/config";
import { useDevelopmentSessions } from "../../lib/api/development";
import { deviceTimeZone } from "../../lib/format";
import type { DevelopmentSessionRecord } from "../../lib/schemas/development";
import { NearViewportContext, nearViewportWatcher } from "../../lib/use-near-viewport";
import { useWorkspace } from "../../lib/workspace-context";
import type { ProjectChoices } from "./ProjectTaskSelects";
import { momentText } from "./moment-text";
import { SessionCard, type Pricing } from "./SessionCard";
import {
  DEFAULT_FILTERS,
  groupSessions,
  matchesFilters,
  mergePartners,
  STATUS_FILTERS,
  type SessionFilters,
  type StatusFilter,
} from "./session-view";

const NONE: readonly DevelopmentSessionRecord[] = [];

/** Sessions sent from desktops, to turn into time entries (the lower half of the screen). */
export function SessionReview({ choices }: { choices: ProjectChoices }) {
  const { snapshot } = useWorkspace();
  const sessions = useDevelopmentSessions(snapshot.workspace.id);
  const [filters, setFilters] = useState<SessionFilters>(DEFAULT_FILTERS);
  const set = (change: Partial<SessionFilters>) => setFilters((now) => ({ ...now, ...change }));
  const moment = useMemo(() => momentText(deviceTimeZone()), []);
  const [watcher] = useState(() => nearViewportWatcher());
  useEffect(() => () => watcher?.disconnect(), [watcher]);

  const { projects, clients, repositories, workspace } = snapshot;
  const aiOffered = useAiOffered(workspace.ai_enabled);
  const pricing = useMemo<Pricing>(
    () => ({
      projects: new Map(projects.map((project) => [project.id, project])),
      clientRates: new Map(clients.map((client) => [client.id, client.default_rate])),
      workspaceRate: workspace.default_rate,
      roundingMinutes: workspace.rounding_minutes,
    }),
    [projects, clients, workspace.default_rate, workspace.rounding_minutes],
  );

  const all = sessions.data ?? NONE;
  const groups = useMemo(
    () => groupSessions(all.filter((session) => matchesFilters(session, filters)), snapshot.workspace.timezone),
    [all, filters, snapshot.workspace.timezone],
  );
  // Looked up once for the whole list, so unchanged cards keep their props.
  const partners = useMemo(() => mergePartners(all), [all]);

  return (
    <section className="session-review" aria-label="Suggested entries & activity timeline">
      <SectionHeading title="Suggested entries & activity timeline" />
      <div className="review-filters">
        <Field label="Approval status">
          <select value={filters.status} onChange={(event) => set({ status: event.target.value as StatusFilter })}>
            {STATUS_FILTERS.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </Field>
        <Collapsible summary="Filter by client, project, repository, branch or date">
          <div className="form-grid">
            <Field label="Filter client">
              <select value={filters.clientId} onChange={(event) => set({ clientId: event.target.value })}>
                <option value="">All clients</option>
                {clients.map((client) => (
                  <option key={client.id} value={client.id}>
                    {client.name}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Filter project">
              <select value={filters.projectId} onChange={(event) => set({ projectId: event.target.value })}>
                <option value="">All projects</option>
                {projects.map((project) => (
                  <option key={project.id} value={project.id}>
                    {project.name}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Filter repository">
              <select value={filters.repositoryId} onChange={(event) => set({ repositoryId: event.target.value })}>
                <option value="">All repositories</option>
                {repositories.map((repository) => (
                  <option key={repository.id} value={repository.id}>
                    {repository.alias || repository.identity}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Filter branch">
              <input value={filters.branch} onChange={(event) => set({ branch: event.target.value })} />
            </Field>
            <Field label="From date (device time zone)">
              <input type="date" value={filters.from} onChange={(event) => set({ from: event.target.value })} />
            </Field>
            <Field label="Through date (device time zone)">
              <input type="date" value={filters.through} onChange={(event) => set({ through: event.target.value })} />
            </Field>
          </div>
        </Collapsible>
      </div>

      {sessions.isPending ? <p className="muted">Loading sessions…</p> : null}
      <ErrorMessage error={sessions.error} />
      {sessions.isSuccess && groups.length === 0 ? (
        <EmptyState
          title="No sessions in this view"
          detail="Enable Assisted tracking in the desktop app, work in an approved repository, then return here to review. Short or uncertain sessions remain in local tracking setup until you send them for review."
        />
      ) : null}
      <NearViewportContext.Provider value={watcher}>
      {groups.map((group) => (
        <section key={group.heading} className="session-group" aria-label={group.heading}>
          <h3 className="session-group-heading">{group.heading}</h3>
          {group.sessions.map((session) => (
            <SessionCard
              key={session.id}
              session={session}
              partners={partners.get(session.id) ?? NONE}
              choices={choices}
              pricing={pricing}
              aiEnabled={aiOffered}
              moment={moment}
            />
          ))}
        </section>
      ))}
      </NearViewportContext.Provider>
    </section>
  );
}
