import { useState } from "react";
import { setAgreementStatus } from "../../lib/api/billing";
import { formatMoney } from "../../lib/format";
import type { AgreementRecord } from "../../lib/schemas/workspace";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import { AgreementTermsDialog } from "../../components/billing/BillingChangeDialogs";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { SectionHeading } from "../../components/ui/Headings";

type Status = AgreementRecord["status"];

export function Schedules() {
  const { snapshot } = useWorkspace();
  const [changing, setChanging] = useState<AgreementRecord | null>(null);
  const status = useWorkspaceMutation({
    send: ({ id, next }: { id: string; next: Status }) => setAgreementStatus(id, next),
  });
  return (
    <section aria-labelledby="schedules">
      <SectionHeading title={<span id="schedules">Recurring draft schedules</span>} aside="Never automatic charges" />
      <ErrorMessage error={status.error} />
      {snapshot.agreements.length === 0 ? (
        <EmptyState title="A steady rhythm" detail="Open a recurring support project to set its billing schedule." />
      ) : (
        <ul className="schedule-list">
          {snapshot.agreements.map((agreement) => {
            const busy = status.isPending && status.variables?.id === agreement.id;
            return (
              <li key={agreement.id} className="panel schedule-row">
                <div>
                  <strong>{agreement.project_name}</strong>
                  <p className="muted">
                    {formatMoney(agreement.fee, true)} / {agreement.frequency === "monthly" ? "month" : "week"} · {agreement.timezone}
                  </p>
                  <p className="small">Next dates: {agreement.next_dates.join(" · ")}</p>
                  {agreement.next_terms ? (
                    <p className="small">
                      From {agreement.next_terms.effective_on}: {formatMoney(agreement.next_terms.fee, true)} / period
                    </p>
                  ) : null}
                  {agreement.end_date ? <p className="small">Ends {agreement.end_date}</p> : null}
                </div>
                <Badge status={agreement.status} label={agreement.status} />
                <div className="button-row">
                  <Button
                    kind="secondary"
                    busy={busy}
                    disabled={agreement.status === "cancelled"}
                    onClick={() => status.mutate({ id: agreement.id, next: agreement.status === "paused" ? "active" : "paused" })}
                  >
                    {agreement.status === "paused" ? "Resume schedule" : "Pause schedule"}
                  </Button>
                  <Button kind="secondary" onClick={() => setChanging(agreement)}>
                    Change future terms
                  </Button>
                  <Button
                    kind="ghost"
                    disabled={agreement.status === "cancelled" || busy}
                    onClick={() => status.mutate({ id: agreement.id, next: "cancelled" })}
                  >
                    Cancel schedule
                  </Button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
      <p className="fine-print">
        Monthly schedules preserve the original anchor day and clamp to the last day of shorter months. Missed periods generate drafts
        on recovery. No prorations.
      </p>
      {changing ? <AgreementTermsDialog agreement={changing} onClose={() => setChanging(null)} /> : null}
    </section>
  );
}
