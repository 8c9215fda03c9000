import { useState } from "react";
import { exportCsv } from "../../lib/downloads";
import { useBillableSources } from "../../lib/api/billing";
import { sumAmounts } from "../../lib/billable-sources";
import { formatMoney } from "../../lib/format";
import { navigate } from "../../lib/navigation";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import { InvoiceTable } from "../../components/billing/InvoiceTable";
import { MetricTile } from "../../components/metrics/MetricTile";
import { Button } from "../../components/ui/Button";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { PageHeading } from "../../components/ui/Headings";
import { BillingInbox } from "./BillingInbox";
import { PrepaidHours } from "./PrepaidHours";
import { Schedules } from "./Schedules";
import "../../components/billing/billing.css";
import { Tabs } from "../../components/ui/Tabs";

const TABS = [
  { id: "inbox", label: "Billing inbox" },
  { id: "invoices", label: "All invoices" },
  { id: "prepaid", label: "Prepaid hours" },
  { id: "schedules", label: "Schedules" },
] as const;
type BillingTab = (typeof TABS)[number]["id"];

export function modeNote(mode: string): string {
  return mode === "demo" ? "Isolated demo billing" : "Stripe sandbox";
}

export default function Billing() {
  const { snapshot } = useWorkspace();
  const [tab, setTab] = useState<BillingTab>("inbox");
  const sources = useBillableSources();
  const exporting = useWorkspaceMutation({ send: () => exportCsv("invoices"), invalidates: [] });
  const timeZone = snapshot.workspace.timezone;
  return (
    <div className="page billing">
      <PageHeading
        eyebrow="CLOSE THE LOOP"
        title="Good work. Clear invoices."
        description="See what’s billable, what’s approved, and what’s actually paid."
        actions={
          <>
            <Button kind="secondary" busy={exporting.isPending} onClick={() => exporting.mutate()}>
              Export
            </Button>
            <Button onClick={() => navigate("/close")}>Start Friday Close</Button>
          </>
        }
      />
      <ErrorMessage error={exporting.error} />
      <div className="metric-tiles">
        <MetricTile
          label="ELIGIBLE TO DRAFT"
          value={formatMoney(sumAmounts(sources.data ?? []))}
          sub="Reviewed work and agreement charges · any period"
          to="/close"
          accent
        />
        <MetricTile
          label="NEEDS APPROVAL"
          value={snapshot.invoices.filter((invoice) => invoice.issuance_state === "local").length}
          sub="Local drafts · nothing sent yet"
          to="/close"
        />
        <MetricTile label="AWAITING PAYMENT" value={formatMoney(snapshot.metrics.outstanding)} sub="Issued balances · all time" to="/billing" />
        <MetricTile label="CASH THIS PERIOD" value={formatMoney(snapshot.metrics.cash)} sub="Confirmed payments only" to="/reports" />
      </div>
      <Tabs label="Billing views" tabs={TABS} selected={tab} onSelect={setTab} aside={<span className="muted small">{modeNote(snapshot.mode)}</span>}>
        {tab === "inbox" ? <BillingInbox sources={sources.data} error={sources.error} /> : null}
        {tab === "invoices" ? <InvoiceTable invoices={snapshot.invoices} timeZone={timeZone} /> : null}
        {tab === "prepaid" ? <PrepaidHours /> : null}
        {tab === "schedules" ? <Schedules /> : null}
      </Tabs>
    </div>
  );
}
