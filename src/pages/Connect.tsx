import { useState } from "react";
import { Copy } from "lucide-react";
import { Button } from "../components/ui/Button";
import { BrandWord, Monogram } from "../components/ui/Brand";
import { ErrorMessage } from "../components/ui/ErrorMessage";
import { Field } from "../components/ui/Field";
import { createDevice } from "../lib/api/devices";
import { queryKeys } from "../lib/query-client";
import { useWorkspaceMutation } from "../lib/use-workspace-mutation";

/** Browser page that issues a desktop connection token, shown once. */
export default function Connect({ onDone }: { onDone: () => void }) {
  const [token, setToken] = useState<string | null>(null);
  const [copyError, setCopyError] = useState<unknown>(null);
  const [copied, setCopied] = useState(false);
  const create = useWorkspaceMutation({
    send: (_: void, key) => createDevice("desktop", key),
    invalidates: [queryKeys.devices],
    onSuccess: setToken,
  });

  const copy = async () => {
    if (!token) return;
    try {
      await navigator.clipboard.writeText(token);
      setCopied(true);
    } catch (failure) {
      setCopyError(failure);
    }
  };

  return (
    <main className="connect-page">
      <BrandWord />
      <section className="sign-in-card">
        <Monogram />
        <h1>
          Bring your work
          <br />
          to your desktop.
        </h1>
        <p className="muted">
          Your identity is verified. Create a connection token, then paste it into the native app. It will be stored in the
          system keychain.
        </p>
        {token ? (
          <>
            <Field label="Copy this token once">
              <input readOnly value={token} className="mono" onFocus={(event) => event.target.select()} />
            </Field>
            <Button kind="secondary" onClick={copy} icon={<Copy size={14} aria-hidden="true" />}>
              {copied ? "Copied" : "Copy desktop token"}
            </Button>
            <span role="status" className="sr-only">
              {copied ? "Desktop token copied" : ""}
            </span>
            <p className="muted small">
              This token expires in 30 days. Financial approvals require verification within the last 15 minutes.
            </p>
          </>
        ) : (
          <Button busy={create.isPending} onClick={() => create.mutate()}>
            Create desktop connection
          </Button>
        )}
        <ErrorMessage error={create.error ?? copyError} />
        <button type="button" className="text-button" onClick={onDone}>
          Continue in this browser
        </button>
      </section>
    </main>
  );
}
