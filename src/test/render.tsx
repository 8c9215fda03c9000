import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { render } from "@testing-library/react";
import { vi } from "vitest";
import type { ReactElement } from "react";
import { createQueryClient } from "../lib/query-client";
import { ResetContext, WorkspaceContext } from "../lib/workspace-context";

export function testQueryClient(): QueryClient {
  const client = createQueryClient();
  // Keep the single retry, without its back-off, and stop the refresh timers.
  client.setDefaultOptions({
    queries: { ...client.getDefaultOptions().queries, retryDelay: 0 },
    mutations: { retry: false },
  });
  return client;
}

export function renderWithClient(ui: ReactElement, client: QueryClient = testQueryClient()) {
  return { client, ...render(<QueryClientProvider client={client}>{ui}</QueryClientProvider>) };
}

type Handler = (init: RequestInit, path: string) => Response | Promise<Response>;

export function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

export function envelope(status: number, code: string, message: string): Response {
  return json(status, { error: { code, message } });
}

/**
 * A fake workspace server behind fetch: routes are "METHOD /path" without the
 * query string; unknown routes answer 404 with an envelope.
 */
export function fakeServer(routes: Record<string, Handler>) {
  const calls: { method: string; path: string; body: unknown; headers: Record<string, string> }[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    const method = init.method ?? "GET";
    const path = url.split("?")[0]!;
    calls.push({
      method,
      path: url,
      body: typeof init.body === "string" ? JSON.parse(init.body) : undefined,
      headers: (init.headers ?? {}) as Record<string, string>,
    });
    const handler = routes[`${method} ${path}`];
    return handler ? handler(init, url) : envelope(404, "NOT_FOUND", `No route ${method} ${path}`);
  });
  vi.stubGlobal("fetch", fetchMock);
  return { calls, fetchMock, routes };
}

/** Renders a screen inside the context the session gate gives it. */
export function renderInWorkspace(
  ui: ReactElement,
  data: import("../lib/schemas/workspace").WorkspaceSnapshot,
  reset: () => Promise<void> = async () => {},
) {
  const value: import("../lib/workspace-context").WorkspaceValue = {
    snapshot: data,
    period: "week",
    setPeriod: () => {},
    range: { from: "2026-03-02", to: "2026-03-03" },
    refreshError: null,
    refetch: () => {},
    reset,
  };
  return renderWithClient(
    <ResetContext.Provider value={reset}>
      <WorkspaceContext.Provider value={value}>{ui}</WorkspaceContext.Provider>
    </ResetContext.Provider>,
  );
}
