import { useIsMutating } from "@tanstack/react-query";
import { PanelLeft, RefreshCw, Wifi, WifiOff } from "lucide-react";
import { initials } from "../../lib/format";
import { navigate } from "../../lib/navigation";
import type { PeriodKind } from "../../lib/period";

interface TopBarProps {
  title: string;
  userName: string;
  stale: boolean;
  period: PeriodKind;
  onPeriod: (period: PeriodKind) => void;
  onToggleSidebar: () => void;
}

export function TopBar({ title, userName, stale, period, onPeriod, onToggleSidebar }: TopBarProps) {
  const saving = useIsMutating() > 0;
  return (
    <header className="top-bar" data-drag-region>
      <button type="button" className="icon-button" aria-label="Toggle sidebar" title="Toggle sidebar" onClick={onToggleSidebar}>
        <PanelLeft size={16} aria-hidden="true" />
      </button>
      <p className="breadcrumb">
        <span className="muted">Workspace</span>
        <span className="muted" aria-hidden="true">
          /
        </span>
        <span>{title}</span>
      </p>
      <p className={stale ? "sync-state off" : "sync-state"} aria-live="polite">
        {stale ? (
          <>
            <WifiOff size={14} aria-hidden="true" /> Connection interrupted
          </>
        ) : saving ? (
          <>
            <RefreshCw size={14} className="spin" aria-hidden="true" /> Saving…
          </>
        ) : (
          <>
            <Wifi size={14} aria-hidden="true" /> Connected
          </>
        )}
      </p>
      <select aria-label="Report period" value={period} onChange={(event) => onPeriod(event.target.value as PeriodKind)}>
        <option value="week">This week</option>
        <option value="month">This month</option>
      </select>
      <button
        type="button"
        className="avatar avatar-button"
        title="Open workspace settings"
        onClick={() => navigate("/settings")}
      >
        {/* The initials are a picture of the user; the name says where the button goes. */}
        <span aria-hidden="true">{initials(userName)}</span>
        <span className="sr-only">Open workspace settings</span>
      </button>
    </header>
  );
}
