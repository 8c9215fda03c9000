import { memo, useRef, useState } from "react";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { Collapsible } from "../../components/ui/Collapsible";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { Field } from "../../components/ui/Field";
import { Link } from "../../components/ui/Link";
import { actOnSession, approveSession, type SessionAction } from "../../lib/api/development";
import { formatHours } from "../../lib/format";
import { RequestError } from "../../lib/request-error";
import type { DevelopmentSessionRecord } from "../../lib/schemas/development";
import { useKeptDraft, type KeptDraft } from "../../lib/use-kept-draft";
import { useNearViewport } from "../../lib/use-near-viewport";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { DescriptionOptions } from "./DescriptionOptions";
import { estimateLine, type EstimateProject } from "./estimate";
import type { MomentText } from "./moment-text";
import { ProjectTaskSelects, type ProjectChoices } from "./ProjectTaskSelects";
import { SessionEvidence } from "./SessionEvidence";
import { parseLocalDateTime } from "../../lib/local-time";
import { cardDraft, durationMinutes, type CardDraft } from "./session-view";

/** What a card needs to price its estimate. */
export interface Pricing {
  projects: ReadonlyMap<string, EstimateProject & { client_id: string }>;
  clientRates: ReadonlyMap<string, number | null>;
  workspaceRate: number;
  roundingMinutes: number;
}

interface SessionCardProps {
  session: DevelopmentSessionRecord;
  /** Other suggestions this one may be merged with. */
  partners: readonly DevelopmentSessionRecord[];
  choices: ProjectChoices;
  pricing: Pricing;
  aiEnabled: boolean;
  /** Moments in the device's time zone, which the card's fields read too. */
  moment: MomentText;
}

export const OVERLAP_ACKNOWLEDGEMENT = "I reviewed and want to keep any overlapping time";

function sessionName(session: DevelopmentSessionRecord): string {
  return session.alias || session.identity;
}

function durationLine(session: DevelopmentSessionRecord): string {
  const inferred = session.inferred_seconds ? `${formatHours(session.inferred_seconds)} inferred` : "Duration needed";
  const approved =
    session.status === "approved" && session.adjusted_seconds ? ` · ${formatHours(session.adjusted_seconds)} approved` : "";
  return ` · ${inferred} · human-active time not measured${approved}`;
}

type CardChange = { name: string; send: (key: string) => Promise<void> };

export const SessionCard = memo(function SessionCard(props: SessionCardProps) {
  const { session, moment } = props;
  // A list may hold a thousand cards; each builds its form once it nears the screen.
  const article = useRef<HTMLElement>(null);
  const near = useNearViewport(article);
  return (
    <article ref={article} className="session-card" aria-label={`Session ${sessionName(session)} ${session.branch}`}>
      <header className="session-card-head">
        <h3>{`${sessionName(session)} · ${session.branch || "Unknown branch"}`}</h3>
        <Badge status={session.status} />
      </header>
      <p className="muted">
        {`${session.client_name ?? "Unassigned client"} / ${session.project_name ?? "Unassigned project"} · ${moment(session.started_at)} – ${moment(
          session.ended_at,
        )}`}
      </p>
      <p>
        <strong>{`${session.confidence} confidence`}</strong>
        {durationLine(session)}
      </p>
      <p className="fine-print">{session.reason}</p>
      {near ? <SessionCardBody {...props} /> : null}
    </article>
  );
});

/** The card's form, outcome and evidence, with the edits and the changes they send. */
function SessionCardBody({ session, partners, choices, pricing, aiEnabled, moment }: SessionCardProps) {
  const kept = useKeptDraft(String(session.version), () => cardDraft(session));
  const editedVersion = Number(kept.base);
  const [overlapRefused, setOverlapRefused] = useState(false);
  const [acknowledgeOverlap, setAcknowledgeOverlap] = useState(false);
  const change = useWorkspaceMutation<CardChange>({
    send: ({ send }, key) => send(key),
    report: (error) => {
      if (error instanceof RequestError && error.code === "OVERLAP") setOverlapRefused(true);
    },
  });
  const busy = change.isPending ? change.variables?.name : undefined;
  const act = (name: string, body: SessionAction) => change.mutate({ name, send: () => actOnSession(session.id, body) });

  return (
    <>
      {session.status === "suggested" ? (
        <SuggestionForm
          session={session}
          kept={kept}
          partners={partners}
          choices={choices}
          pricing={pricing}
          aiEnabled={aiEnabled}
          moment={moment}
          busy={busy}
          overlap={{ shown: overlapRefused || acknowledgeOverlap, acknowledged: acknowledgeOverlap, set: setAcknowledgeOverlap }}
          onApprove={(draft) => {
            const start = parseLocalDateTime(draft.start);
            const minutes = durationMinutes(draft.duration);
            if (!start || minutes === null) return;
            change.mutate({
              name: "approve",
              send: (key) =>
                approveSession(
                  session.id,
                  {
                    version: editedVersion,
                    projectId: draft.projectId,
                    taskId: draft.taskId || null,
                    billable: draft.billable,
                    description: draft.description,
                    startedAt: start.toISOString(),
                    endedAt: new Date(start.getTime() + minutes * 60_000).toISOString(),
                    acknowledgeOverlap,
                  },
                  key,
                ),
            });
          }}
          onSave={(draft) => {
            const start = parseLocalDateTime(draft.start);
            const minutes = durationMinutes(draft.duration);
            change.mutate({
              name: "save",
              send: async () => {
                await actOnSession(session.id, {
                  action: "edit",
                  version: editedVersion,
                  ...(start && minutes !== null ? { startedAt: start.toISOString(), durationSeconds: minutes * 60 } : {}),
                  projectId: draft.projectId || null,
                  taskId: draft.taskId || null,
                  billable: draft.billable,
                  description: draft.description,
                });
                kept.markSaved(draft);
              },
            });
          }}
          onAct={act}
        />
      ) : (
        <div className="session-outcome">
          {session.description ? <p>{session.description}</p> : null}
          {session.time_entry_id ? <Link href="/time">Open approved time entries</Link> : null}
        </div>
      )}

      <SessionEvidence
        session={session}
        moment={moment}
        busy={busy === "delete"}
        onDeleteHistory={() => act("delete", { action: "delete", version: editedVersion })}
      />
      <ErrorMessage error={change.error} />
    </>
  );
}

interface SuggestionFormProps {
  session: DevelopmentSessionRecord;
  kept: KeptDraft<CardDraft>;
  partners: readonly DevelopmentSessionRecord[];
  choices: ProjectChoices;
  pricing: Pricing;
  aiEnabled: boolean;
  moment: MomentText;
  busy: string | undefined;
  overlap: { shown: boolean; acknowledged: boolean; set: (value: boolean) => void };
  onApprove: (draft: CardDraft) => void;
  onSave: (draft: CardDraft) => void;
  onAct: (name: string, body: SessionAction) => void;
}

function SuggestionForm({
  session,
  kept,
  partners,
  choices,
  pricing,
  aiEnabled,
  moment,
  busy,
  overlap,
  onApprove,
  onSave,
  onAct,
}: SuggestionFormProps) {
  const { draft, setDraft } = kept;
  const version = Number(kept.base);
  const update = (change: Partial<CardDraft>) => setDraft((now) => ({ ...now, ...change }));
  const minutes = durationMinutes(draft.duration);
  const project = pricing.projects.get(draft.projectId) ?? null;
  const canApprove = Boolean(draft.projectId) && minutes !== null && draft.description.trim() !== "";
  const partner = partners.find((other) => other.id === draft.partnerId);

  return (
    <form
      className="session-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (canApprove) onApprove(draft);
      }}
    >
      {kept.changedUnderneath ? (
        <div className="kept-edits" role="status">
          <span>This session changed while you were editing. Your edits are kept until you save or discard them.</span>
          <Button kind="ghost" onClick={kept.discard}>
            Discard my edits
          </Button>
        </div>
      ) : null}
      <div className="form-grid">
        <ProjectTaskSelects
          choices={choices}
          projectId={draft.projectId}
          taskId={draft.taskId}
          onChange={(projectId, taskId) => update({ projectId, taskId })}
        />
        <Field label="Start (your device time zone)">
          <input
            type="datetime-local"
            step={1}
            required
            value={draft.start}
            onChange={(event) => update({ start: event.target.value })}
          />
        </Field>
        <Field label="Duration in minutes">
          <input
            type="number"
            min={1}
            max={10_080}
            step={1}
            required
            placeholder="Enter your estimate"
            value={draft.duration}
            onChange={(event) => update({ duration: event.target.value })}
          />
        </Field>
        <label className="check">
          <input type="checkbox" checked={draft.billable} onChange={(event) => update({ billable: event.target.checked })} />
          Billable
        </label>
      </div>
      <p className="estimate-line">
        {estimateLine({
          project,
          clientRate: project ? (pricing.clientRates.get(project.client_id) ?? null) : null,
          workspaceRate: pricing.workspaceRate,
          roundingMinutes: pricing.roundingMinutes,
          durationMinutes: minutes ?? 0,
          billable: draft.billable,
        })}
      </p>
      <Field label="Invoice-ready description">
        <textarea
          required
          maxLength={2000}
          rows={3}
          value={draft.description}
          onChange={(event) => update({ description: event.target.value })}
        />
      </Field>
      <DescriptionOptions
        session={session}
        style={draft.style}
        description={draft.description}
        shareWithAi={draft.shareWithAi}
        aiEnabled={aiEnabled}
        onStyle={(style) => update({ style })}
        onDescription={(description) => update({ description })}
        onShare={(shareWithAi) => update({ shareWithAi })}
      />
      {overlap.shown ? (
        <label className="check">
          <input type="checkbox" checked={overlap.acknowledged} onChange={(event) => overlap.set(event.target.checked)} />
          {OVERLAP_ACKNOWLEDGEMENT}
        </label>
      ) : null}
      <div className="button-row">
        <Button type="submit" disabled={!canApprove} busy={busy === "approve"}>
          Approve time entry
        </Button>
        <Button kind="secondary" busy={busy === "save"} onClick={() => onSave(draft)}>
          Save draft
        </Button>
        <Button kind="ghost" busy={busy === "discard"} onClick={() => onAct("discard", { action: "discard", version })}>
          Discard suggestion
        </Button>
      </div>
      <Collapsible summary="Split or merge" className="split-merge">
        <div className="form-grid">
          <Field label="Split at (device time zone)">
            <input type="datetime-local" step={1} value={draft.splitAt} onChange={(event) => update({ splitAt: event.target.value })} />
          </Field>
          <div className="button-row">
            <Button
              kind="secondary"
              disabled={!parseLocalDateTime(draft.splitAt)}
              busy={busy === "split"}
              onClick={() => {
                const at = parseLocalDateTime(draft.splitAt);
                if (at) onAct("split", { action: "split", version, splitAt: at.toISOString() });
              }}
            >
              Split session
            </Button>
          </div>
          <Field label="Compatible session">
            <select value={draft.partnerId} onChange={(event) => update({ partnerId: event.target.value })}>
              <option value="">Choose another session</option>
              {partners.map((other) => (
                <option key={other.id} value={other.id}>
                  {`${moment(other.proposed_started_at ?? other.started_at)} · ${formatHours(other.inferred_seconds)}`}
                </option>
              ))}
            </select>
          </Field>
          <div className="button-row">
            <Button
              kind="secondary"
              disabled={!partner}
              busy={busy === "merge"}
              onClick={() => {
                if (partner) onAct("merge", { action: "merge", version, otherId: partner.id, otherVersion: partner.version });
              }}
            >
              Merge sessions
            </Button>
          </div>
        </div>
      </Collapsible>
    </form>
  );
}
