import { Button } from "../../components/ui/Button";
import { Collapsible } from "../../components/ui/Collapsible";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { Field } from "../../components/ui/Field";
import { draftDescriptions } from "../../lib/api/development";
import type { DescriptionReply, DevelopmentSessionRecord } from "../../lib/schemas/development";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { DESCRIPTION_STYLES, describeBranch } from "./describe-branch";

interface DescriptionOptionsProps {
  session: DevelopmentSessionRecord;
  style: string;
  description: string;
  shareWithAi: boolean;
  aiEnabled: boolean;
  onStyle: (style: string) => void;
  onDescription: (description: string) => void;
  onShare: (share: boolean) => void;
}

/** Template descriptions from the branch name, and the optional AI rewrite. */
export function DescriptionOptions(props: DescriptionOptionsProps) {
  const { session, style, onStyle, onDescription } = props;
  const template = describeBranch(session.branch, style);
  return (
    <>
      <Collapsible summary="Description options" className="description-options">
        <Field label="Description style">
          <select value={style} onChange={(event) => onStyle(event.target.value)}>
            {DESCRIPTION_STYLES.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </Field>
        <p className="template-preview">
          <span className="muted">Preview: </span>
          {template}
        </p>
        <Button kind="secondary" onClick={() => onDescription(template)}>
          Use template description
        </Button>
        <p className="fine-print">No AI required. Optional AI rewriting of reviewed entries is also available in invoice preparation.</p>
      </Collapsible>
      {props.aiEnabled ? <AiDescription {...props} /> : null}
    </>
  );
}

function AiDescription({ session, style, description, shareWithAi, onShare, onDescription }: DescriptionOptionsProps) {
  // Only the description saved on the server is shared, never unsaved typing.
  const saved = session.description;
  const ask = useWorkspaceMutation<void, DescriptionReply>({
    send: (_none, key) => draftDescriptions(session.id, style, shareWithAi, key),
    invalidates: [],
  });
  const reply = ask.data;
  return (
    <Collapsible summary="Optional AI description" className="ai-description">
      <p className="fine-print">
        Save your draft description first. Only this saved description is shared; source files, paths, client details, rates
        and duration are excluded. Review every claim.
      </p>
      <blockquote>{saved}</blockquote>
      <label className="check">
        <input type="checkbox" checked={shareWithAi} onChange={(event) => onShare(event.target.checked)} />
        Share this saved description with the configured AI provider
      </label>
      <Button
        kind="secondary"
        disabled={!shareWithAi || description !== saved}
        busy={ask.isPending}
        onClick={() => ask.mutate()}
      >
        Draft with AI
      </Button>
      {reply ? (
        <div className="ai-reply">
          <p className="muted">{reply.provider === "template" ? "Deterministic fallback" : "AI draft — review before use"}</p>
          {reply.warnings.map((warning) => (
            <p key={warning} className="fine-print">
              {warning}
            </p>
          ))}
          {reply.suggestions.map((suggestion, index) => (
            <div key={index} className="ai-suggestion">
              <p>{suggestion.description}</p>
              {suggestion.warnings.map((warning) => (
                <p key={warning} className="fine-print">
                  {warning}
                </p>
              ))}
              <Button kind="ghost" onClick={() => onDescription(suggestion.description)}>
                Use this draft
              </Button>
            </div>
          ))}
        </div>
      ) : null}
      <ErrorMessage error={ask.error} />
    </Collapsible>
  );
}
