import { InvoicePaper } from "../../components/invoice/InvoicePaper";
import { BrandWord } from "../../components/ui/Brand";
import { downloadPdf } from "../../lib/downloads";
import { portalPdfPath, usePortal } from "../../lib/api/portal";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { deviceTimeZone } from "../../lib/format";
import { RequestError } from "../../lib/request-error";
import { PaymentAuthorization } from "./PaymentAuthorization";
import { PaymentBlock } from "./PaymentBlock";
import { PaymentReceipts } from "./PaymentReceipts";
import "./portal.css";

// Failures that say nothing about the link itself; the page keeps what it showed.
const PASSING_FAILURES = new Set(["NETWORK", "INTERNAL", "RATE_LIMITED", "INVALID_REPLY"]);

function linkIsGone(error: unknown): boolean {
  return !(error instanceof RequestError) || !PASSING_FAILURES.has(error.code);
}

function Unavailable() {
  return (
    <main className="standalone-page">
      <BrandWord />
      <h1>This invoice link is unavailable.</h1>
      <p className="muted">It may have expired or been revoked. Ask the sender for a new link.</p>
    </main>
  );
}

/** The client's payment page: no sign-in, no workspace, one invoice by its private link. */
export default function Portal({ token }: { token: string }) {
  const query = usePortal(token);
  const portal = query.data;
  const download = useWorkspaceMutation({ send: () => downloadPdf(portalPdfPath(token)), invalidates: [] });
  // A link revoked or expired while open stops showing the invoice at the next refresh.
  if (query.error && (!portal || linkIsGone(query.error))) return <Unavailable />;
  if (!portal) {
    return (
      <main className="standalone-page">
        <BrandWord />
        <p className="muted">Loading your invoice…</p>
      </main>
    );
  }

  return (
    <main className="portal">
      <header className="portal-head">
        <BrandWord />
        <span className="eyebrow">PRIVATE CLIENT INVOICE</span>
        <h1 className="sr-only">Invoice {portal.invoice.number ?? "draft"}</h1>
      </header>
      <PaymentBlock token={token} portal={portal} />
      <InvoicePaper invoice={portal.invoice} lines={portal.lines} timeZone={deviceTimeZone()} />
      <PaymentReceipts payments={portal.payments} timeZone={deviceTimeZone()} />
      {portal.invoice.provider === "stripe_test" ? (
        <PaymentAuthorization token={token} savedMethod={portal.savedMethod} />
      ) : null}
      <footer className="portal-foot">
        <p className="muted">Your invoice and payment details. Nothing more.</p>
        <button type="button" className="text-button no-print" disabled={download.isPending} onClick={() => download.mutate()}>
          Download PDF
        </button>
        <button type="button" className="text-button no-print" onClick={() => window.print()}>
          Print invoice
        </button>
        <ErrorMessage error={download.error} />
      </footer>
    </main>
  );
}
