import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { timer } from "../../test/fixtures";
import type { ReactNode } from "react";
import { ServerClockProvider } from "./server-clock";
import { useElapsed } from "./useElapsed";

afterEach(() => vi.useRealTimers());

describe("useElapsed", () => {
  it("ticks on the server's clock even when the device's clock is an hour off", () => {
    vi.useFakeTimers({ now: new Date("2026-03-02T17:00:00Z") }); // device clock, an hour ahead
    const running = timer({ segment_started_at: "2026-03-02T15:59:00Z", accumulated_seconds: 30 });
    const { result } = renderHook(() => useElapsed(running, "2026-03-02T16:00:00Z"));
    expect(result.current).toBe(90);
    act(() => vi.advanceTimersByTime(5_000));
    expect(result.current).toBe(95);
  });

  it("re-measures the offset when a new server time arrives", () => {
    vi.useFakeTimers({ now: new Date("2026-03-02T16:00:00Z") });
    const running = timer({ segment_started_at: "2026-03-02T16:00:00Z", accumulated_seconds: 0 });
    const { result, rerender } = renderHook(({ serverTime }) => useElapsed(running, serverTime), {
      initialProps: { serverTime: "2026-03-02T16:00:00Z" },
    });
    expect(result.current).toBe(0);
    rerender({ serverTime: "2026-03-02T16:10:00Z" });
    expect(result.current).toBe(600);
  });

  it("stays on the banked seconds while paused", () => {
    vi.useFakeTimers({ now: new Date("2026-03-02T16:00:00Z") });
    const paused = timer({ state: "paused", accumulated_seconds: 125, segment_started_at: null });
    const { result } = renderHook(() => useElapsed(paused, "2026-03-02T16:00:00Z"));
    act(() => vi.advanceTimersByTime(10_000));
    expect(result.current).toBe(125);
  });

  it("shows a timer mounted after the reply the same second as one mounted with it", () => {
    vi.useFakeTimers({ now: new Date("2026-03-02T16:00:00Z") });
    const serverTime = "2026-03-02T16:00:00Z";
    const receivedAt = Date.now();
    const running = timer({ segment_started_at: "2026-03-02T15:59:00Z", accumulated_seconds: 0 });
    const wrapper = ({ children }: { children: ReactNode }) => (
      <ServerClockProvider serverTime={serverTime} receivedAt={receivedAt}>
        {children}
      </ServerClockProvider>
    );
    const bottomBar = renderHook(() => useElapsed(running, serverTime), { wrapper });
    act(() => vi.advanceTimersByTime(10_000));
    // Today's card, opened ten seconds later from the same cached snapshot.
    const card = renderHook(() => useElapsed(running, serverTime), { wrapper });
    expect(bottomBar.result.current).toBe(70);
    expect(card.result.current).toBe(70);
  });
});
