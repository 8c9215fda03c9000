import { useEffect, useRef } from "react";

export interface ShortcutHandlers {
  togglePalette: () => void;
  goToday: () => void;
  openManualTime: () => void;
}

/** Command/Control shortcuts of the frame; each one keeps the host's default from running. */
export function useShortcuts(handlers: ShortcutHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.altKey) return;
      const key = event.key.toLowerCase();
      let run: (() => void) | undefined;
      if (key === "k" && !event.shiftKey) run = latest.current.togglePalette;
      else if (key === "t" && event.shiftKey) run = latest.current.goToday;
      else if (key === "n" && event.shiftKey) run = latest.current.openManualTime;
      if (!run) return;
      event.preventDefault();
      run();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
