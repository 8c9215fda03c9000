import { useEffect, useState } from "react";
import type { Timer } from "../../lib/schemas/workspace";
import { elapsedSeconds } from "./elapsed";
import { parseTime, useServerClock } from "./server-clock";

/**
 * The timer's elapsed seconds on the server's clock. Inside the session gate
 * every timer reads its one shared clock; alone (a test, a page without the
 * gate) it ticks its own from the offset measured when `serverTime` arrives.
 */
export function useElapsed(timer: Timer | null | undefined, serverTime: string): number {
  const shared = useServerClock();
  const sharing = shared !== null;
  const [own, setOwn] = useState(() => parseTime(serverTime, Date.now()));
  useEffect(() => {
    if (sharing) return;
    const offset = parseTime(serverTime, Date.now()) - Date.now();
    setOwn(Date.now() + offset);
    const tick = window.setInterval(() => setOwn(Date.now() + offset), 1000);
    return () => window.clearInterval(tick);
  }, [serverTime, sharing]);
  return elapsedSeconds(timer, shared ?? own);
}
