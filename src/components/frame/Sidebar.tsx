import { Search, Settings } from "lucide-react";
import { brand } from "../../lib/brand";
import { initials } from "../../lib/format";
import { navigate } from "../../lib/navigation";
import type { WorkspaceSnapshot } from "../../lib/schemas/workspace";
import { BrandWord, LogoMark } from "../ui/Brand";
import { Link } from "../ui/Link";
import { shortcutLabel } from "../../lib/shortcut-keys";
import { navItems } from "./navigation";

interface SidebarProps {
  snapshot: WorkspaceSnapshot;
  activePath: string | undefined;
  settingsActive: boolean;
  connected: boolean;
  onQuickFind: () => void;
}

export function Sidebar({ snapshot, activePath, settingsActive, connected, onQuickFind }: SidebarProps) {
  const localDrafts = snapshot.invoices.filter((invoice) => invoice.issuance_state === "local").length;
  return (
    <aside className="sidebar" aria-label="Sidebar">
      <div className="drag-strip" data-drag-region />
      <Link href="/today" className="brand" aria-label={`${brand.name} home`}>
        <LogoMark />
        <BrandWord />
      </Link>
      {/* The title names the button when the compact sidebar hides its labels. */}
      <button type="button" className="workspace-button" title={snapshot.workspace.name} onClick={() => navigate("/settings")}>
        <span className="avatar" aria-hidden="true">
          {initials(snapshot.user.name)}
        </span>
        <span className="workspace-names nav-label">
          <strong>{snapshot.workspace.name}</strong>
          <small>Independent workspace</small>
        </span>
      </button>
      <nav aria-label="Workspace">
        <p className="nav-heading nav-label">YOUR WORKSPACE</p>
        <ul>
          {navItems.map((item) => {
            const Icon = item.icon;
            const active = item.path === activePath;
            return (
              <li key={item.path}>
                <Link
                  href={`/${item.path}`}
                  className={active ? "nav-item active" : "nav-item"}
                  aria-current={active ? "page" : undefined}
                  title={item.label}
                >
                  <Icon size={16} aria-hidden="true" />
                  <span className="nav-label">{item.label}</span>
                  {item.path === "billing" && localDrafts > 0 ? (
                    // Heard as "Billing, 2 draft invoices"; the visible name still begins with what is shown.
                    <span className="nav-count">
                      <span aria-hidden="true">{localDrafts}</span>
                      <span className="sr-only">, {localDrafts === 1 ? "1 draft invoice" : `${localDrafts} draft invoices`}</span>
                    </span>
                  ) : null}
                </Link>
              </li>
            );
          })}
        </ul>
      </nav>
      <div className="sidebar-card nav-label">
        <p>
          <strong>A good week.</strong>
          <br />
          <strong>A clean close.</strong>
        </p>
        <p className="muted">
          Turn loose ends into
          <br />a little peace of mind.
        </p>
        <button type="button" className="button secondary" onClick={() => navigate("/close")}>
          Open Friday Close
        </button>
      </div>
      <div className="sidebar-bottom">
        <Link
          href="/settings"
          className={settingsActive ? "nav-item active" : "nav-item"}
          aria-current={settingsActive ? "page" : undefined}
          title="Settings"
        >
          <Settings size={16} aria-hidden="true" />
          <span className="nav-label">Settings</span>
        </Link>
        <button type="button" className="nav-item quick-find" onClick={onQuickFind} title="Quick find">
          <Search size={16} aria-hidden="true" />
          <span className="nav-label">Quick find</span>
          <kbd className="key-hint nav-label">{shortcutLabel(["mod", "k"])}</kbd>
        </button>
        <p className="status-line nav-label">
          <span className={connected ? "connection-dot" : "connection-dot off"} aria-hidden="true" />
          {snapshot.mode === "demo" ? "DEMO WORKSPACE" : "SANDBOX WORKSPACE"}
          <span className="version">v{brand.version}</span>
        </p>
      </div>
    </aside>
  );
}
