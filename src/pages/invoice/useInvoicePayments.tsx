import { useState, type ReactNode } from "react";
import { createClientLink, reconcileInvoice, simulateCardConsent } from "../../lib/api/invoice-payments";
import { memoryKeyHolder } from "../../lib/idempotency";
import { isSettled } from "../../lib/invoice-status";
import type { InvoiceDetail } from "../../lib/schemas/invoices";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { Button } from "../../components/ui/Button";
import { ApprovalDialog } from "./ApprovalDialog";
import { ClientLinkDialog } from "./ClientLinkDialog";
import { ExternalPaymentDialog } from "./ExternalPaymentDialog";
import { InvoiceNotices } from "./InvoiceNotices";
import { offersApproval } from "./approval-choices";

type OpenDialog = { kind: "approve" } | { kind: "external" } | { kind: "link"; url: string } | null;

interface InvoicePaymentsOptions {
  demo: boolean;
  /** The screen's error line, for actions that have no dialog of their own. */
  report: (error: Error | null) => void;
}

/**
 * The invoice screen's money actions: heading buttons, side-panel buttons,
 * notices and the dialogs they open. The approval key is made when the screen
 * opens and outlives the dialog, so an approval retried after a lost reply
 * cannot act twice.
 */
export function useInvoicePayments(detail: InvoiceDetail, { demo, report }: InvoicePaymentsOptions) {
  const { invoice, profile } = detail;
  const [approvalKeys] = useState(memoryKeyHolder);
  const [open, setOpen] = useState<OpenDialog>(null);
  const close = () => setOpen(null);
  const link = useWorkspaceMutation({
    send: (_none: void, key) => createClientLink(invoice.id, key),
    onSuccess: ({ url }) => setOpen({ kind: "link", url }),
    report,
  });
  const reconcile = useWorkspaceMutation({ send: (_none: void, key) => reconcileInvoice(invoice.id, key), report });
  const consent = useWorkspaceMutation({ send: (_none: void, key) => simulateCardConsent(invoice.client_id, key), report });

  const issued = invoice.issuance_state === "issued";
  const paid = isSettled(invoice.collection_state);

  const headingActions: ReactNode = (
    <>
      {offersApproval(detail) ? <Button onClick={() => setOpen({ kind: "approve" })}>Review &amp; approve</Button> : null}
      {issued ? (
        <Button kind="secondary" busy={link.isPending} onClick={() => link.mutate()}>
          Client link
        </Button>
      ) : null}
    </>
  );

  const sideActions: ReactNode = (
    <>
      {demo && !profile ? (
        <Button kind="secondary" busy={consent.isPending} onClick={() => consent.mutate()}>
          Simulate client card consent
        </Button>
      ) : null}
      {issued && !paid && invoice.provider === "demo" ? (
        <Button kind="secondary" onClick={() => setOpen({ kind: "external" })}>
          Record external payment
        </Button>
      ) : null}
      {invoice.provider === "stripe_test" ? (
        <Button kind="secondary" busy={reconcile.isPending} onClick={() => reconcile.mutate()}>
          Reconcile provider
        </Button>
      ) : null}
    </>
  );

  let dialogs: ReactNode = null;
  if (open?.kind === "approve") dialogs = <ApprovalDialog detail={detail} demo={demo} keys={approvalKeys} onClose={close} />;
  if (open?.kind === "external") dialogs = <ExternalPaymentDialog invoice={invoice} onClose={close} />;
  if (open?.kind === "link") dialogs = <ClientLinkDialog url={open.url} onClose={close} />;

  return { headingActions, sideActions, notices: <InvoiceNotices operations={detail.operations} />, dialogs };
}
