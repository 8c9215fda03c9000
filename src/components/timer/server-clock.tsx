import { createContext, useContext, useEffect, useState, type ReactNode } from "react";

/** The server's "now" in milliseconds, ticking once a second; null outside a provider. */
const ServerClockContext = createContext<number | null>(null);

export function parseTime(text: string, fallback: number): number {
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : fallback;
}

interface ServerClockProps {
  /** The server's clock in the last snapshot reply. */
  serverTime: string;
  /** When that reply arrived, on the device's clock (ms). */
  receivedAt: number;
  children: ReactNode;
}

/**
 * One clock for every timer on the page. The offset to the server comes from a
 * reply and the moment it arrived, not from when a timer mounts, so a timer
 * shown later (Today's card after a visit elsewhere) reads the same second as
 * the bottom bar's, and both tick together.
 */
export function ServerClockProvider({ serverTime, receivedAt, children }: ServerClockProps) {
  const offset = parseTime(serverTime, receivedAt) - receivedAt;
  const [now, setNow] = useState(() => Date.now() + offset);
  useEffect(() => {
    setNow(Date.now() + offset);
    const tick = window.setInterval(() => setNow(Date.now() + offset), 1000);
    return () => window.clearInterval(tick);
  }, [offset]);
  return <ServerClockContext.Provider value={now}>{children}</ServerClockContext.Provider>;
}

export function useServerClock(): number | null {
  return useContext(ServerClockContext);
}
