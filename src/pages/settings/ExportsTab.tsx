import { useState } from "react";
import { Download } from "lucide-react";
import { Button } from "../../components/ui/Button";
import { SectionHeading } from "../../components/ui/Headings";
import { exportCsv, MANUAL_TIME_DRAFT_KEY, signOut, type ExportKind } from "../../lib/api-client";
import { revokeAllSessions } from "../../lib/api/account";
import { useReset } from "../../lib/workspace-context";
import { useChangeRunner } from "../../lib/use-change-runner";
import type { TabProps } from "./Settings";

const exports: { kind: ExportKind; title: string; detail: string }[] = [
  { kind: "time", title: "Time entries", detail: "Actual seconds, billed seconds, rate snapshots" },
  { kind: "invoices", title: "Invoices", detail: "Issued and draft amounts; not cash" },
  { kind: "lines", title: "Invoice lines", detail: "Client-facing services and source categories" },
  { kind: "payments", title: "Payments", detail: "Confirmed cash receipts" },
  { kind: "adjustments", title: "Adjustments", detail: "Refunds, credits, and disputes" },
  { kind: "retainers", title: "Prepaid ledger", detail: "Grants, usage, reversals, and expiry" },
];

export function ExportsTab({ onError }: TabProps) {
  const reset = useReset();
  const [busy, setBusy] = useState<string | null>(null);
  const runChange = useChangeRunner();

  async function run(name: string, action: () => Promise<void>) {
    setBusy(name);
    onError(null);
    try {
      await runChange(action);
    } catch (failure) {
      onError(failure);
    } finally {
      setBusy(null);
    }
  }

  return (
    <div className="settings-section">
      <SectionHeading title="Your records, in your hands" />
      <p className="muted">
        CSV files include stable IDs and formula-injection protection. These exports are source records, not a complete
        accounting system.
      </p>
      <div className="export-grid">
        {exports.map((item) => (
          <button
            key={item.kind}
            type="button"
            className="export-button"
            disabled={busy === `export-${item.kind}`}
            onClick={() => run(`export-${item.kind}`, () => exportCsv(item.kind))}
          >
            <Download size={16} aria-hidden="true" />
            <strong>{item.title}</strong>
            <small className="muted">{item.detail}</small>
          </button>
        ))}
      </div>

      <SectionHeading title="Sessions & access" />
      <p className="muted">Sign out on this device, or revoke every session and device credential for your account.</p>
      <div className="button-row">
        <Button
          kind="secondary"
          busy={busy === "sign-out"}
          onClick={() =>
            run("sign-out", async () => {
              await signOut();
              await reset();
            })
          }
        >
          Sign out
        </Button>
        <Button
          kind="danger"
          busy={busy === "revoke"}
          onClick={() =>
            run("revoke", async () => {
              await revokeAllSessions();
              // The revoke ended this session too, so the server may refuse the
              // sign-out itself; the device is signed out either way.
              await signOut().catch(() => window.sessionStorage.removeItem(MANUAL_TIME_DRAFT_KEY));
              await reset();
            })
          }
        >
          Revoke all sessions
        </Button>
      </div>
    </div>
  );
}
