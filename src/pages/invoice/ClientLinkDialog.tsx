import { useState } from "react";
import { openExternal } from "../../lib/api-client";
import { Button } from "../../components/ui/Button";
import { Field } from "../../components/ui/Field";
import { Modal, ModalActions } from "../../components/ui/Modal";
import "./payments.css";

/** Shows a client link just made, to copy or open. */
export function ClientLinkDialog({ url, onClose }: { url: string; onClose: () => void }) {
  const [copyError, setCopyError] = useState<Error | null>(null);
  const [copied, setCopied] = useState(false);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(url);
      setCopyError(null);
      setCopied(true);
    } catch {
      setCopied(false);
      setCopyError(new Error("The link could not be copied. Select it and copy it by hand."));
    }
  };
  return (
    <Modal
      title="A focused client view"
      description="This link expires in seven days and replaces previous links for this invoice. It contains no private time notes or profitability data."
      onClose={onClose}
      footer={
        <ModalActions error={copyError} submitLabel="Open client view" onSubmitClick={() => void openExternal(url)}>
          <Button kind="secondary" onClick={() => void copy()}>
            Copy link
          </Button>
        </ModalActions>
      }
    >
      <Field label="Private invoice link">
        <input readOnly value={url} className="mono" onFocus={(event) => event.currentTarget.select()} />
      </Field>
      <p role="status" className="muted small">
        {copied ? "Link copied." : ""}
      </p>
    </Modal>
  );
}
