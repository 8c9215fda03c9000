import { useState } from "react";
import { Button } from "../../components/ui/Button";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { openExternal } from "../../lib/api-client";
import { revokeConsent, setupCard } from "../../lib/api/portal";
import { queryKeys } from "../../lib/query-client";
import type { Portal } from "../../lib/schemas/invoices";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";

type ConsentChange = (token: string, accepted: boolean, key: string) => Promise<{ url?: string | null | undefined }>;

function useConsentChange(token: string, change: ConsentChange) {
  return useWorkspaceMutation({
    send: (accepted: boolean, key) => change(token, accepted, key),
    invalidates: [queryKeys.portal(token)],
    onSuccess: (reply) => (reply.url ? openExternal(reply.url) : undefined),
  });
}

/** Off-session charges to a saved card: authorised here, revoked here. */
export function PaymentAuthorization({ token, savedMethod }: { token: string; savedMethod: Portal["savedMethod"] }) {
  const [accepted, setAccepted] = useState(false);
  const setup = useConsentChange(token, setupCard);
  const revoke = useConsentChange(token, revokeConsent);

  return (
    <section className="portal-authorization no-print" aria-label="Payment authorization">
      <h2>Payment authorization</h2>
      {savedMethod?.authorized ? (
        <>
          <p>
            Card ending {savedMethod.card_suffix}. Authorized for the exact USD total of each invoice explicitly approved by
            your service provider.
          </p>
          <Button kind="secondary" busy={revoke.isPending} onClick={() => revoke.mutate(accepted)}>
            Revoke future charges
          </Button>
        </>
      ) : (
        <>
          <p className="muted">
            Optionally authorize this business to charge a saved card for each explicitly approved invoice, for its exact USD
            total. You can revoke future authorization here at any time. Terms: saved-method-v1.
          </p>
          <label className="checkbox">
            <input type="checkbox" checked={accepted} onChange={(event) => setAccepted(event.target.checked)} />
            <span>I authorize these future off-session charges.</span>
          </label>
          <Button kind="secondary" busy={setup.isPending} disabled={!accepted} onClick={() => setup.mutate(accepted)}>
            Save a card securely with Stripe
          </Button>
        </>
      )}
      <ErrorMessage error={setup.error ?? revoke.error} />
    </section>
  );
}
