import { useSyncExternalStore } from "react";

/** Pushes `path` and fires pop-state, so the one listener re-reads the location. */
export function navigate(path: string): void {
  window.history.pushState({}, "", path);
  window.dispatchEvent(new PopStateEvent("popstate", { state: {} }));
}

function subscribe(onChange: () => void): () => void {
  window.addEventListener("popstate", onChange);
  return () => window.removeEventListener("popstate", onChange);
}

export function usePathname(): string {
  return useSyncExternalStore(subscribe, () => window.location.pathname);
}

/** The first two segments of a path: the section and an optional id. */
export function routeOf(pathname: string): { section: string; id: string | undefined } {
  const [section = "", id] = pathname.split("/").filter((part) => part.length > 0);
  return { section, id };
}
