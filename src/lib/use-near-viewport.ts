import { createContext, useContext, useEffect, useState, type RefObject } from "react";

/** Tells each watched element once, when it first comes near the viewport. */
export interface NearViewportWatcher {
  /** Calls `near` once the element is near; the returned function stops watching. */
  watch(element: Element, near: () => void): () => void;
  disconnect(): void;
}

/**
 * One observer for a whole list. Without IntersectionObserver (a test's DOM)
 * there is no watcher, so every element is near from its first render.
 */
export function nearViewportWatcher(margin = "800px"): NearViewportWatcher | null {
  if (typeof IntersectionObserver === "undefined") return null;
  const waiting = new Map<Element, () => void>();
  let observer: IntersectionObserver | undefined;
  // Made at the first watch: the list may scroll inside a container of the
  // page, and only an observer rooted there sees its margin.
  const observerFor = (element: Element) => {
    observer ??= new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting) continue;
          waiting.get(entry.target)?.();
          waiting.delete(entry.target);
          observer?.unobserve(entry.target);
        }
      },
      { root: scrollingAncestor(element), rootMargin: margin },
    );
    return observer;
  };
  return {
    watch: (element, near) => {
      waiting.set(element, near);
      observerFor(element).observe(element);
      return () => {
        waiting.delete(element);
        observer?.unobserve(element);
      };
    },
    disconnect: () => observer?.disconnect(),
  };
}

/** The nearest ancestor that scrolls its content, or null for the viewport. */
function scrollingAncestor(element: Element): Element | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return null;
}

export const NearViewportContext = createContext<NearViewportWatcher | null>(null);

/**
 * Whether the element has come near the viewport; once true it stays true, so
 * a long list builds each item's heavy part only when it is about to be seen.
 * Outside a watching list everything is near.
 */
export function useNearViewport(ref: RefObject<Element | null>): boolean {
  const watcher = useContext(NearViewportContext);
  const [near, setNear] = useState(watcher === null);
  useEffect(() => {
    const element = ref.current;
    if (near || !watcher || !element) return;
    return watcher.watch(element, () => setNear(true));
  }, [ref, watcher, near]);
  return near;
}
