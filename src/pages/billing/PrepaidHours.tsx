import { useState } from "react";
import { useLedger } from "../../lib/api/billing";
import { formatHours, formatMoney, formatShortDate } from "../../lib/format";
import type { BucketRecord } from "../../lib/schemas/workspace";
import { useWorkspace } from "../../lib/workspace-context";
import { AdjustBucketDialog } from "../../components/billing/BillingChangeDialogs";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { Modal } from "../../components/ui/Modal";

/** The share of purchased hours left, as a fraction from 0 to 1. */
export function remainingShare(balance: number, purchased: number): number {
  if (purchased <= 0) return 0;
  return Math.min(1, Math.max(0, balance / purchased));
}

type Open = { kind: "ledger" | "adjust"; bucket: BucketRecord } | null;

export function PrepaidHours() {
  const { snapshot } = useWorkspace();
  const [open, setOpen] = useState<Open>(null);
  const timeZone = snapshot.workspace.timezone;
  if (snapshot.buckets.length === 0) {
    return <EmptyState title="Hours, ready when needed" detail="Create a prepaid project, then add its first hour bucket." />;
  }
  return (
    <>
      <ul className="bucket-cards">
        {snapshot.buckets.map((bucket) => (
          <li key={bucket.id} className="panel bucket-card">
            <div className="bucket-top">
              {bucket.activated_at ? <Badge status="paid" label="Funded" /> : <Badge status="draft" label="Not funded" />}
              <small className="muted">{bucket.client_name}</small>
            </div>
            <strong>{bucket.name}</strong>
            <p>
              <span className="bucket-balance mono">{formatHours(bucket.balance)}</span>{" "}
              <span className="muted">of {formatHours(bucket.purchased_seconds)} remaining</span>
            </p>
            <div className="progress" aria-hidden="true">
              <span style={{ width: `${remainingShare(bucket.balance, bucket.purchased_seconds) * 100}%` }} />
            </div>
            <dl className="figures">
              <div className="figure-row">
                <dt>Purchase</dt>
                <dd className="mono">{formatMoney(bucket.price, true)}</dd>
              </div>
              <div className="figure-row">
                <dt>Expiry</dt>
                <dd>{bucket.expires_at ? formatShortDate(bucket.expires_at, timeZone) : "No expiry"}</dd>
              </div>
              <div className="figure-row">
                <dt>Consumption order</dt>
                <dd>Earliest expiry first</dd>
              </div>
            </dl>
            <Button kind="secondary" onClick={() => setOpen({ kind: "ledger", bucket })}>
              View the ledger
            </Button>
          </li>
        ))}
      </ul>
      {open?.kind === "ledger" ? (
        <LedgerDialog
          bucket={open.bucket}
          timeZone={timeZone}
          onAdjust={() => setOpen({ kind: "adjust", bucket: open.bucket })}
          onClose={() => setOpen(null)}
        />
      ) : null}
      {open?.kind === "adjust" ? <AdjustBucketDialog bucket={open.bucket} onClose={() => setOpen(null)} /> : null}
    </>
  );
}

interface LedgerDialogProps {
  bucket: BucketRecord;
  timeZone: string;
  onAdjust: () => void;
  onClose: () => void;
}

function LedgerDialog({ bucket, timeZone, onAdjust, onClose }: LedgerDialogProps) {
  const ledger = useLedger(bucket.id);
  return (
    <Modal wide title="An honest ledger" description="Grants, usage, reversals, and expiry are append-only records." onClose={onClose}>
      {ledger.isPending ? <p className="muted">Loading ledger…</p> : null}
      <ErrorMessage error={ledger.error} />
      <ul className="ledger-rows">
        {(ledger.data ?? []).map((row) => (
          <li key={row.id}>
            <Badge status={row.kind} label={row.kind} />
            <span>{row.reason}</span>
            <small className="muted">{formatShortDate(row.created_at, timeZone)}</small>
            <span className="mono">
              {row.seconds < 0 ? "−" : "+"}
              {formatHours(Math.abs(row.seconds))}
            </span>
          </li>
        ))}
      </ul>
      <div className="modal-actions">
        <Button kind="secondary" onClick={onAdjust}>
          Adjust funded hours
        </Button>
      </div>
    </Modal>
  );
}
