import { useState } from "react";
import { MetricTile } from "../../components/metrics/MetricTile";
import { ProjectTable } from "../../components/projects/ProjectTable";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { PageHeading, SectionHeading } from "../../components/ui/Headings";
import { Link } from "../../components/ui/Link";
import { archiveClient } from "../../lib/api/work";
import { formatMoney, formatShortDate } from "../../lib/format";
import { invoiceDisplayStatus } from "../../lib/invoice-status";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import { ProjectDialog } from "../projects/ProjectDialog";
import { ClientDialog } from "./ClientDialog";

export default function ClientDetail({ id }: { id: string }) {
  const { snapshot } = useWorkspace();
  const [dialog, setDialog] = useState<"edit" | "project" | null>(null);
  const archive = useWorkspaceMutation({ send: (_: void, key) => archiveClient(id, key) });
  const client = snapshot.clients.find((candidate) => candidate.id === id);
  if (!client) {
    return (
      <div className="page">
        <EmptyState title="Client not found" detail="This client isn’t in your workspace." />
      </div>
    );
  }
  const archived = client.archived_at !== null;
  const projects = snapshot.projects.filter((project) => project.client_id === id);
  const invoices = snapshot.invoices.filter((invoice) => invoice.client_id === id);
  const zone = snapshot.workspace.timezone;

  return (
    <div className="page client-detail">
      <PageHeading
        eyebrow="CLIENT WORKSPACE"
        title={client.name}
        description={client.email}
        actions={
          <>
            <Button kind="secondary" onClick={() => setDialog("edit")}>
              Edit client
            </Button>
            <Button disabled={archived} onClick={() => setDialog("project")}>
              New project
            </Button>
          </>
        }
      />
      <div className="client-summary">
        <section className="panel billing-contact" aria-labelledby="billing-contact">
          <p className="eyebrow" id="billing-contact">
            BILLING CONTACT
          </p>
          <p>{client.email}</p>
          <p className="muted preserve-lines">{client.address}</p>
        </section>
        <MetricTile label="AWAITING PAYMENT" value={formatMoney(client.outstanding)} sub="Issued outstanding balance" to="/billing" />
        <MetricTile label="PROJECTS" value={String(client.project_count)} sub="History is preserved when archived" to="/projects" />
      </div>
      <section aria-labelledby="client-projects">
        <SectionHeading title={<span id="client-projects">Projects</span>} />
        <ProjectTable projects={projects} />
      </section>
      <section aria-labelledby="invoice-history">
        <SectionHeading title={<span id="invoice-history">Invoice history</span>} />
        {invoices.length === 0 ? (
          <p className="muted">No invoices for this client yet.</p>
        ) : (
          <ul className="rows">
            {invoices.map((invoice) => (
              <li key={invoice.id}>
                <Link href={`/invoice/${invoice.id}`} className="row">
                  <strong>{invoice.number ?? "Draft"}</strong>
                  <span className="muted">{formatShortDate(invoice.created_at, zone)}</span>
                  <Badge status={invoiceDisplayStatus(invoice)} />
                  <span className="mono">{formatMoney(invoice.total, true)}</span>
                </Link>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section className="archive-note">
        <p className="muted">
          Archiving pauses schedules and prevents new work. Outstanding invoices and history remain available. Active timers must
          be stopped first.
        </p>
        <ErrorMessage error={archive.error} />
        <Button kind="ghost" disabled={archived} busy={archive.isPending} onClick={() => archive.mutate()}>
          {archived ? "Archived" : "Archive client"}
        </Button>
      </section>
      {dialog === "edit" ? <ClientDialog client={client} onClose={() => setDialog(null)} /> : null}
      {dialog === "project" ? <ProjectDialog clientId={client.id} onClose={() => setDialog(null)} /> : null}
    </div>
  );
}
