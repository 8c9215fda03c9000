import { Suspense, useMemo, useState, type ReactNode } from "react";
import { callNative, isDesktop } from "../../lib/native";
import { ErrorBoundary } from "../ui/ErrorBoundary";
import { ErrorMessage } from "../ui/ErrorMessage";
import { navigate } from "../../lib/navigation";
import { useWorkspace } from "../../lib/workspace-context";
import { BottomBar } from "./BottomBar";
import { CommandPalette } from "./CommandPalette";
import { ManualTimeDialog } from "./ManualTimeDialog";
import { ReviewEntryDialog } from "../entries/ReviewEntryDialog";
import { activeNavPath, pageTitle, type Screen } from "./navigation";
import { paletteEntries, type PaletteEntry } from "./palette";
import { Sidebar } from "./Sidebar";
import { StaleBanner } from "./StaleBanner";
import { LocalSyncBanner } from "../development/LocalSyncBanner";
import { TopBar } from "./TopBar";
import { useShortcuts } from "./useShortcuts";

/** Opens the small always-on-top timer: a native window, or a named browser window. */
export async function openCompactTimer(): Promise<void> {
  if (isDesktop) {
    await callNative("open_compact_timer");
    return;
  }
  window.open("/timer", "timer", "width=480,height=460");
}

export function Frame({ screen, children }: { screen: Screen; children: ReactNode }) {
  const { snapshot, refreshError, refetch, period, setPeriod } = useWorkspace();
  const stale = refreshError !== null;
  const [compact, setCompact] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [manualTimeOpen, setManualTimeOpen] = useState(false);
  const [commandError, setCommandError] = useState<unknown>(null);
  // An entry chosen in quick find; read from the snapshot, so it stays current while open.
  const [reviewingId, setReviewingId] = useState<string | null>(null);
  const reviewing = reviewingId === null ? undefined : snapshot.entries.find((entry) => entry.id === reviewingId);
  const entries = useMemo(
    () => paletteEntries(snapshot),
    [snapshot.projects, snapshot.clients, snapshot.invoices, snapshot.entries],
  );

  useShortcuts({
    togglePalette: () => setPaletteOpen((open) => !open),
    goToday: () => navigate("/today"),
    openManualTime: () => setManualTimeOpen(true),
  });

  const choose = (entry: PaletteEntry) => {
    setPaletteOpen(false);
    setCommandError(null);
    const action = entry.action;
    if (action.kind === "navigate") navigate(action.path);
    else if (action.kind === "compact-timer") openCompactTimer().catch(setCommandError);
    else if (action.kind === "review-entry") setReviewingId(action.entryId);
    else setManualTimeOpen(true);
  };

  const classes = ["app-shell", isDesktop ? "native" : "", compact ? "nav-compact" : ""].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      <Sidebar
        snapshot={snapshot}
        activePath={activeNavPath(screen)}
        settingsActive={screen === "settings"}
        connected={!stale}
        onQuickFind={() => setPaletteOpen(true)}
      />
      <div className="main-column">
        <TopBar
          title={pageTitle(screen)}
          userName={snapshot.user.name}
          stale={stale}
          period={period}
          onPeriod={setPeriod}
          onToggleSidebar={() => setCompact((value) => !value)}
        />
        <main className="screen">
          <LocalSyncBanner workspaceId={snapshot.workspace.id} />
          {refreshError ? <StaleBanner error={refreshError} onRetry={refetch} /> : null}
          <ErrorMessage error={commandError} />
          <ErrorBoundary resetKey={screen}>
            <Suspense fallback={<div className="screen-loading" aria-hidden="true" />}>{children}</Suspense>
          </ErrorBoundary>
        </main>
        <BottomBar snapshot={snapshot} />
      </div>
      {paletteOpen ? (
        <CommandPalette entries={entries} onChoose={choose} onClose={() => setPaletteOpen(false)} />
      ) : null}
      {reviewing ? <ReviewEntryDialog key={reviewing.id} entry={reviewing} onClose={() => setReviewingId(null)} /> : null}
      {manualTimeOpen ? (
        <Suspense fallback={null}>
          <ManualTimeDialog onClose={() => setManualTimeOpen(false)} />
        </Suspense>
      ) : null}
    </div>
  );
}
