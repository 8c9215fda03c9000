import { startTransition, useEffect, useState } from "react";

/** Pushes `path` and fires pop-state, so the one listener re-reads the location. */
export function navigate(path: string): void {
  window.history.pushState({}, "", path);
  window.dispatchEvent(new PopStateEvent("popstate", { state: {} }));
}

/**
 * The location's path. A change renders as a transition, so while the next
 * screen's code or data loads the current screen stays on view instead of an
 * empty content area.
 */
export function usePathname(): string {
  const [pathname, setPathname] = useState(() => window.location.pathname);
  useEffect(() => {
    const onChange = () => startTransition(() => setPathname(window.location.pathname));
    window.addEventListener("popstate", onChange);
    onChange(); // a change between the first render and this listener
    return () => window.removeEventListener("popstate", onChange);
  }, []);
  return pathname;
}

/** The first two segments of a path: the section and an optional id. */
export function routeOf(pathname: string): { section: string; id: string | undefined } {
  const [section = "", id] = pathname.split("/").filter((part) => part.length > 0);
  return { section, id };
}
