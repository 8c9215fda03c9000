import { useState } from "react";
import { ArrowUpRight, Plus, Search } from "lucide-react";
import { Button } from "../../components/ui/Button";
import { PageHeading } from "../../components/ui/Headings";
import { Link } from "../../components/ui/Link";
import { formatMoney } from "../../lib/format";
import { useWorkspace } from "../../lib/workspace-context";
import { ClientAvatar } from "./ClientAvatar";
import { ClientDialog } from "./ClientDialog";
import ClientDetail from "./ClientDetail";
import { plural } from "../../lib/plural";

/** "/clients" lists the roster; "/clients/{id}" shows one client. */
export default function Clients({ id }: { id?: string | undefined }) {
  if (id !== undefined) return <ClientDetail id={id} />;
  return <ClientList />;
}

function ClientList() {
  const { snapshot } = useWorkspace();
  const [search, setSearch] = useState("");
  const [creating, setCreating] = useState(false);
  const needle = search.trim().toLowerCase();
  const clients = snapshot.clients.filter((client) => client.name.toLowerCase().includes(needle));
  return (
    <div className="page clients">
      <PageHeading
        eyebrow="GOOD PEOPLE. GOOD WORK."
        title="Your clients."
        description="A small roster. A clear picture of every relationship."
        actions={<Button onClick={() => setCreating(true)}>New client</Button>}
      />
      <div className="list-toolbar">
        <span className="muted">{plural(snapshot.clients.length, "client relationship")}</span>
        <label className="search-box">
          <Search size={14} aria-hidden="true" />
          <input
            type="search"
            aria-label="Search clients"
            placeholder="Find a client…"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
        </label>
      </div>
      <ul className="client-cards">
        {clients.map((client) => (
          <li key={client.id}>
            <Link href={`/clients/${client.id}`} className="client-card">
              <span className="client-card-top">
                <ClientAvatar name={client.name} color={client.color} />
                <ArrowUpRight size={15} aria-hidden="true" className="muted" />
              </span>
              <strong>{client.name}</strong>
              <span className="muted">{client.email}</span>
              <span className="muted small">
                {plural(client.project_count, "project")}{client.archived_at ? " · archived" : ""}
              </span>
              <span className="client-outstanding">
                <span className="mono">{formatMoney(client.outstanding)}</span> <span className="muted">outstanding</span>
              </span>
            </Link>
          </li>
        ))}
        <li>
          <button type="button" className="client-card new-client" onClick={() => setCreating(true)}>
            <Plus size={18} aria-hidden="true" />
            <strong>Your next good client</strong>
            <span className="muted">Make room for a new relationship.</span>
          </button>
        </li>
      </ul>
      {creating ? <ClientDialog onClose={() => setCreating(false)} /> : null}
    </div>
  );
}
