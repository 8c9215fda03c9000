import { useState } from "react";
import { describeEntries } from "../../lib/api/billing";
import type { DescriptionReply } from "../../lib/schemas/development";
import type { InvoiceSource } from "../../lib/schemas/invoices";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { Button } from "../../components/ui/Button";
import { Collapsible } from "../../components/ui/Collapsible";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { Field } from "../../components/ui/Field";

const MAX_SHOWN = 30;

interface DescriptionAssistantProps {
  sources: readonly InvoiceSource[];
  lines: readonly { id: string; description: string }[];
  aiEnabled: boolean;
  onUse: (lineId: string, description: string) => void;
}

/** Suggests client descriptions from chosen reviewed notes; it never changes an amount. */
export function DescriptionAssistant({ sources, lines, aiEnabled, onUse }: DescriptionAssistantProps) {
  const timeSources = sources.filter((source) => source.time_entry_id).slice(0, MAX_SHOWN);
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [share, setShare] = useState(false);
  const ask = useWorkspaceMutation<void, DescriptionReply>({
    send: (_none, key) => describeEntries([...chosen], share, key),
    invalidates: [],
  });
  if (timeSources.length === 0) return null;
  return (
    <Collapsible summary="Help describe this work" className="description-assistant">
      <p className="muted small">
        Select the exact reviewed notes to use. Private notes are excluded. No amount, rate, or invoice state can be changed here.
      </p>
      <ul className="plain-list">
        {timeSources.map((source) => {
          const entryId = source.time_entry_id!;
          return (
            <li key={source.id}>
              <label className="checkbox">
                <input
                  type="checkbox"
                  checked={chosen.has(entryId)}
                  onChange={(event) =>
                    setChosen((current) => {
                      const next = new Set(current);
                      if (event.target.checked) next.add(entryId);
                      else next.delete(entryId);
                      return next;
                    })
                  }
                />
                {source.description || "No description"}
              </label>
            </li>
          );
        })}
      </ul>
      {aiEnabled ? (
        <label className="checkbox">
          <input type="checkbox" checked={share} onChange={(event) => setShare(event.target.checked)} />
          Share these selected notes with the configured AI provider
        </label>
      ) : null}
      <Button kind="secondary" disabled={chosen.size === 0} busy={ask.isPending} onClick={() => ask.mutate()}>
        {share ? "Draft with AI" : "Create template suggestions"}
      </Button>
      <ErrorMessage error={ask.error} />
      {ask.data ? <Suggestions reply={ask.data} lines={lines} onUse={onUse} /> : null}
    </Collapsible>
  );
}

function Suggestions({ reply, lines, onUse }: { reply: DescriptionReply; lines: DescriptionAssistantProps["lines"]; onUse: DescriptionAssistantProps["onUse"] }) {
  const [target, setTarget] = useState(lines[0]?.id ?? "");
  const [texts, setTexts] = useState(() => reply.suggestions.map((suggestion) => suggestion.description));
  const [dismissed, setDismissed] = useState<ReadonlySet<number>>(new Set());
  return (
    <div className="description-suggestions">
      <p className="small">{reply.provider === "openai" ? "AI draft · review every claim" : "Deterministic template · no AI used"}</p>
      {reply.warnings.map((warning) => (
        <p key={warning} className="small muted">
          {warning}
        </p>
      ))}
      <Field label="Apply a suggestion to">
        <select value={target} onChange={(event) => setTarget(event.target.value)}>
          {lines.map((line, index) => (
            <option key={line.id} value={line.id}>
              Line {index + 1} · {line.description.slice(0, 55)}
            </option>
          ))}
        </select>
      </Field>
      {reply.suggestions.map((suggestion, index) =>
        dismissed.has(index) ? null : (
          <div key={index} className="description-suggestion">
            <Field label="Suggested client description">
              <textarea
                rows={2}
                value={texts[index] ?? ""}
                onChange={(event) => setTexts((current) => current.map((text, at) => (at === index ? event.target.value : text)))}
              />
            </Field>
            <small className="muted">Evidence: {suggestion.sourceIds.map((id) => id.slice(0, 8)).join(", ")}</small>
            {suggestion.warnings.map((warning) => (
              <small key={warning} className="muted">
                {warning}
              </small>
            ))}
            <div className="button-row">
              <Button kind="secondary" disabled={!(texts[index] ?? "").trim()} onClick={() => onUse(target, texts[index] ?? "")}>
                Use this description
              </Button>
              <Button kind="ghost" onClick={() => setDismissed((current) => new Set(current).add(index))}>
                Dismiss
              </Button>
            </div>
          </div>
        ),
      )}
    </div>
  );
}
