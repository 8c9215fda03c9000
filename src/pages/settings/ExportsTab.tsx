import { Download } from "lucide-react";
import { Button } from "../../components/ui/Button";
import { SectionHeading } from "../../components/ui/Headings";
import { exportCsv, type ExportKind } from "../../lib/downloads";
import { MANUAL_TIME_DRAFT_KEY, signOut } from "../../lib/session";
import { revokeAllSessions } from "../../lib/api/account";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useReset } from "../../lib/workspace-context";
import type { TabProps } from "./tab-props";

const exports: readonly { kind: ExportKind; title: string; detail: string }[] = [
  { kind: "time", title: "Time entries", detail: "Actual seconds, billed seconds, rate snapshots" },
  { kind: "invoices", title: "Invoices", detail: "Issued and draft amounts; not cash" },
  { kind: "lines", title: "Invoice lines", detail: "Client-facing services and source categories" },
  { kind: "payments", title: "Payments", detail: "Confirmed cash receipts" },
  { kind: "adjustments", title: "Adjustments", detail: "Refunds, credits, and disputes" },
  { kind: "retainers", title: "Prepaid ledger", detail: "Grants, usage, reversals, and expiry" },
];

function ExportButton({ kind, title, detail, onError }: TabProps & (typeof exports)[number]) {
  // Writing a file changes nothing cached.
  const save = useWorkspaceMutation({ send: () => exportCsv(kind), invalidates: [], report: onError });
  return (
    <button type="button" className="export-button" disabled={save.isPending} onClick={() => save.mutate()}>
      <Download size={16} aria-hidden="true" />
      <strong>{title}</strong>
      <small className="muted">{detail}</small>
    </button>
  );
}

export function ExportsTab({ onError }: TabProps) {
  const reset = useReset();
  // Both end this session; the reset that follows clears every cached read.
  const signOutHere = useWorkspaceMutation({
    send: () => signOut(),
    invalidates: [],
    onSuccess: reset,
    report: onError,
  });
  const revokeEverywhere = useWorkspaceMutation({
    send: async (_: void, key) => {
      await revokeAllSessions(key);
      // The revoke ended this session too, so the server may refuse the
      // sign-out itself; the device is signed out either way.
      await signOut().catch(() => window.sessionStorage.removeItem(MANUAL_TIME_DRAFT_KEY));
    },
    invalidates: [],
    onSuccess: reset,
    report: onError,
  });

  return (
    <div className="settings-section">
      <SectionHeading title="Your records, in your hands" />
      <p className="muted">
        CSV files include stable IDs and formula-injection protection. These exports are source records, not a complete
        accounting system.
      </p>
      <div className="export-grid">
        {exports.map((item) => (
          <ExportButton key={item.kind} {...item} onError={onError} />
        ))}
      </div>

      <SectionHeading title="Sessions & access" />
      <p className="muted">Sign out on this device, or revoke every session and device credential for your account.</p>
      <div className="button-row">
        <Button
          kind="secondary"
          busy={signOutHere.isPending}
          onClick={() => signOutHere.mutate()}
        >
          Sign out
        </Button>
        <Button
          kind="danger"
          busy={revokeEverywhere.isPending}
          onClick={() => revokeEverywhere.mutate()}
        >
          Revoke all sessions
        </Button>
      </div>
    </div>
  );
}
