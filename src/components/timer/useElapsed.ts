import { useEffect, useState } from "react";
import type { Timer } from "../../lib/schemas/workspace";
import { elapsedSeconds } from "./elapsed";

function parseTime(text: string): number {
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : Date.now();
}

/**
 * The timer's elapsed seconds, ticking once a second on the server's clock:
 * the device clock plus the offset measured at each snapshot, so a device
 * whose clock is off still shows the server's figure.
 */
export function useElapsed(timer: Timer | null | undefined, serverTime: string): number {
  const [now, setNow] = useState(() => parseTime(serverTime));
  useEffect(() => {
    const offset = parseTime(serverTime) - Date.now();
    setNow(Date.now() + offset);
    const tick = window.setInterval(() => setNow(Date.now() + offset), 1000);
    return () => window.clearInterval(tick);
  }, [serverTime]);
  return elapsedSeconds(timer, now);
}
