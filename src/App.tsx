import { lazy, Suspense, useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Frame } from "./components/frame/Frame";
import { resolveRoute, type ResolvedRoute, type Screen } from "./components/frame/navigation";
import { useSnapshotQuery } from "./lib/api/snapshot";
import { deviceTimeZone } from "./lib/format";
import { navigate, routeOf, usePathname } from "./lib/navigation";
import { periodRange, type PeriodKind } from "./lib/period";
import { RequestError } from "./lib/request-error";
import { ResetContext, WorkspaceContext, type WorkspaceValue } from "./lib/workspace-context";
import { BootScreen } from "./pages/BootScreen";
import { ServerClockProvider } from "./components/timer/server-clock";

const SignIn = lazy(() => import("./pages/SignIn"));
const Onboarding = lazy(() => import("./pages/Onboarding"));
const Connect = lazy(() => import("./pages/Connect"));
const CompactTimer = lazy(() => import("./pages/CompactTimer"));
const screenLoaders = {
  today: () => import("./pages/today/Today"),
  time: () => import("./pages/time/Time"),
  clients: () => import("./pages/clients/Clients"),
  projects: () => import("./pages/projects/Projects"),
  reports: () => import("./pages/reports/Reports"),
  settings: () => import("./pages/settings/Settings"),
  development: () => import("./pages/development/Development"),
  billing: () => import("./pages/billing/Billing"),
  invoice: () => import("./pages/invoice/Invoice"),
  close: () => import("./pages/close/Close"),
} satisfies Partial<Record<Screen, () => Promise<unknown>>>;
const Today = lazy(screenLoaders.today);
const Time = lazy(screenLoaders.time);
const Clients = lazy(screenLoaders.clients);
const Projects = lazy(screenLoaders.projects);
const Reports = lazy(screenLoaders.reports);
const Settings = lazy(screenLoaders.settings);
const Development = lazy(screenLoaders.development);
const Billing = lazy(screenLoaders.billing);
const Invoice = lazy(screenLoaders.invoice);
const Close = lazy(screenLoaders.close);

/** Starts loading the code of the screen `pathname` shows. */
function preloadScreen(pathname: string): void {
  if (["pay", "timer", "connect"].includes(routeOf(pathname).section)) return;
  const screen = resolveRoute(pathname).screen;
  if (Object.hasOwn(screenLoaders, screen)) void screenLoaders[screen as keyof typeof screenLoaders]().catch(() => undefined);
}
const Portal = lazy(() => import("./pages/portal/Portal"));

/**
 * Loads every screen's code once the browser is idle after the first screen,
 * so a first visit to the next one renders at once instead of waiting for it.
 */
function preloadScreensWhenIdle(): () => void {
  const load = () => {
    for (const loader of Object.values(screenLoaders)) void loader().catch(() => undefined);
  };
  if (typeof window.requestIdleCallback === "function") {
    const handle = window.requestIdleCallback(load, { timeout: 2000 });
    return () => window.cancelIdleCallback(handle);
  }
  const handle = window.setTimeout(load, 200);
  return () => window.clearTimeout(handle);
}

function screenFor({ screen, id }: ResolvedRoute): ReactNode {
  switch (screen) {
    case "today":
      return <Today />;
    case "time":
      return <Time />;
    case "clients":
      return <Clients id={id} />;
    case "projects":
      return <Projects id={id} />;
    case "reports":
      return <Reports />;
    case "settings":
      return <Settings />;
    case "development":
      return <Development />;
    case "billing":
      return <Billing />;
    case "close":
      return <Close />;
    case "invoice":
      return <Invoice key={id} id={id ?? ""} />;
  }
}

function Loading() {
  return <div className="screen-loading" aria-hidden="true" />;
}

export function App() {
  const pathname = usePathname();
  if (pathname.startsWith("/pay/")) {
    return (
      <Suspense fallback={<Loading />}>
        <Portal token={routeOf(pathname).id ?? ""} />
      </Suspense>
    );
  }
  return <SessionGate pathname={pathname} />;
}

function SessionGate({ pathname }: { pathname: string }) {
  const queryClient = useQueryClient();
  const [period, setPeriod] = useState<PeriodKind>("week");
  // Before the first snapshot the device's zone and a Monday week apply.
  const [calendar, setCalendar] = useState(() => ({ timeZone: deviceTimeZone(), weekStart: 1 }));
  const { from, to } = periodRange(period, calendar.timeZone, calendar.weekStart);
  const range = useMemo(() => ({ from, to }), [from, to]);
  const query = useSnapshotQuery(range);
  const snapshot = query.data;
  // Runs once the snapshot request is on its way, so the first screen's code
  // loads during the wait instead of after it.
  useEffect(() => preloadScreen(window.location.pathname), []);
  const signedIn = snapshot !== undefined;
  useEffect(() => (signedIn ? preloadScreensWhenIdle() : undefined), [signedIn]);

  useEffect(() => {
    if (!snapshot) return;
    const { timezone, week_start } = snapshot.workspace;
    if (timezone !== calendar.timeZone || week_start !== calendar.weekStart) {
      setCalendar({ timeZone: timezone, weekStart: week_start });
    }
  }, [snapshot, calendar]);

  const reset = useCallback(async () => {
    await queryClient.resetQueries();
  }, [queryClient]);
  const refetchSnapshot = query.refetch;
  const refetch = useCallback(() => void refetchSnapshot(), [refetchSnapshot]);

  const value = useMemo<WorkspaceValue | null>(
    () =>
      snapshot
        ? { snapshot, period, setPeriod, range, refreshError: query.error, refetch, reset }
        : null,
    [snapshot, period, range, query.isError, refetch, reset],
  );

  const code = query.error instanceof RequestError ? query.error.code : undefined;
  let content: ReactNode;
  if (code === "ONBOARDING_REQUIRED") {
    content = (
      <Onboarding
        onDone={async () => {
          navigate("/today");
          await reset();
        }}
      />
    );
  } else if (code === "UNAUTHORIZED") {
    content = <SignIn pathname={pathname} onSignedIn={reset} />;
  } else if (!value) {
    content = <BootScreen error={query.error} retrying={query.isFetching} onRetry={refetch} />;
  } else {
    const { section } = routeOf(pathname);
    if (section === "timer") content = <CompactTimer />;
    else if (section === "connect") content = <Connect onDone={() => navigate("/today")} />;
    else {
      const route = resolveRoute(pathname);
      content = <Frame screen={route.screen}>{screenFor(route)}</Frame>;
    }
  }

  return (
    <ResetContext.Provider value={reset}>
      <WorkspaceContext.Provider value={value}>
        <ServerClockProvider serverTime={snapshot?.serverTime ?? ""} receivedAt={query.dataUpdatedAt}>
          <Suspense fallback={<Loading />}>{content}</Suspense>
        </ServerClockProvider>
      </WorkspaceContext.Provider>
    </ResetContext.Provider>
  );
}
