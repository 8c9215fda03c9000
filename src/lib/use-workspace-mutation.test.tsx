import { QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { apiPost } from "./api-client";
import { requestKeyHolder } from "./idempotency";
import { queryKeys } from "./query-client";
import { acknowledgedReply } from "./schemas/account";
import { envelope, fakeServer, json, testQueryClient } from "../test/render";
import { useWorkspaceMutation, type WorkspaceChange } from "./use-workspace-mutation";

afterEach(() => vi.unstubAllGlobals());

function renderChange<TVariables, TResult>(change: WorkspaceChange<TVariables, TResult>, client = testQueryClient()) {
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
  return { client, ...renderHook(() => useWorkspaceMutation(change), { wrapper }) };
}

async function attempt(run: () => Promise<unknown>) {
  await act(async () => {
    await run().catch(() => undefined);
  });
}

const postDraft = (body: { memo: string }, key: string) => apiPost("/api/v1/invoices", acknowledgedReply, body, key);

describe("the idempotency key across attempts of one change", () => {
  it.each([
    ["a transport failure", "kept", () => Promise.reject(new TypeError("Failed to fetch"))],
    ["a reply that is not JSON", "kept", () => new Response("<html>502</html>", { status: 502 })],
    ["a server failure", "kept", () => envelope(500, "INTERNAL", "Something went wrong.")],
    ["the same change still in flight", "kept", () => envelope(409, "IDEMPOTENCY_IN_FLIGHT", "Still working.")],
    ["success", "fresh", () => json(200, { id: "i1" })],
    ["a refusal of the input", "fresh", () => envelope(400, "INVALID_REQUEST", "Choose a client.")],
    ["a stale version", "fresh", () => envelope(409, "VERSION_CONFLICT", "Changed elsewhere.")],
    ["a key reused for another change", "fresh", () => envelope(422, "IDEMPOTENCY_KEY_REUSED", "Start again.")],
    ["a lost session", "fresh", () => envelope(401, "UNAUTHORIZED", "Sign in again.")],
  ])("after %s the next attempt's key is %s", async (_case, expected, firstReply) => {
    let replies = 0;
    const server = fakeServer({
      "POST /api/v1/invoices": () => (replies++ === 0 ? firstReply() : json(200, { id: "i1" })),
    });
    const { result } = renderChange({ send: postDraft });
    await attempt(() => result.current.mutateAsync({ memo: "March" }));
    await attempt(() => result.current.mutateAsync({ memo: "March" }));
    const [first, second] = server.calls.map((call) => call.headers["Idempotency-Key"]);
    expect(first).toMatch(/^[0-9a-f-]{36}$/);
    expect(second === first ? "kept" : "fresh").toBe(expected);
  });

  it("keeps the key through a corrected form after an unknown outcome, so both cannot land", async () => {
    let replies = 0;
    const server = fakeServer({
      "POST /api/v1/invoices": () => (replies++ === 0 ? envelope(500, "INTERNAL", "Broke.") : json(200, {})),
    });
    const { result } = renderChange({ send: postDraft });
    await attempt(() => result.current.mutateAsync({ memo: "March" }));
    await attempt(() => result.current.mutateAsync({ memo: "March, corrected" }));
    expect(server.calls[1]?.headers["Idempotency-Key"]).toBe(server.calls[0]?.headers["Idempotency-Key"]);
  });

  it("keeps the key when the form is refused before anything is sent", async () => {
    const keys: string[] = [];
    const { result } = renderChange({
      send: async (memo: string, key: string) => {
        keys.push(key);
        if (memo === "") throw new Error("Write a memo.");
        return null;
      },
      invalidates: [],
    });
    await attempt(() => result.current.mutateAsync(""));
    await attempt(() => result.current.mutateAsync("March"));
    await attempt(() => result.current.mutateAsync("April"));
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[1]);
  });

  it("gives a different request its own key when each request is its own action", async () => {
    const server = fakeServer({ "POST /api/v1/timer": () => envelope(500, "INTERNAL", "Broke.") });
    const keys = requestKeyHolder();
    const { result } = renderChange({
      send: (body: { action: string }, key: string) => apiPost("/api/v1/timer", acknowledgedReply, body, key),
      keys,
    });
    await attempt(() => result.current.mutateAsync({ action: "pause" }));
    await attempt(() => result.current.mutateAsync({ action: "pause" }));
    await attempt(() => result.current.mutateAsync({ action: "stop" }));
    const [pause, pauseAgain, stop] = server.calls.map((call) => call.headers["Idempotency-Key"]);
    expect(pauseAgain).toBe(pause);
    expect(stop).not.toBe(pause);
  });
});

describe("what a change reports", () => {
  it("is busy while in flight and leaves the server's refusal as its error", async () => {
    let refuse: (response: Response) => void = () => {};
    fakeServer({ "POST /api/v1/invoices": () => new Promise<Response>((resolve) => (refuse = resolve)) });
    const report = vi.fn();
    const { result } = renderChange({ send: postDraft, report });
    act(() => result.current.mutate({ memo: "March" }));
    await vi.waitFor(() => expect(result.current.isPending).toBe(true));
    expect(report).toHaveBeenLastCalledWith(null);
    await act(async () => refuse(envelope(409, "CONFLICT", "This client is archived.")));
    await vi.waitFor(() => expect(result.current.isPending).toBe(false));
    expect(result.current.error).toMatchObject({ code: "CONFLICT", message: "This client is archived." });
    expect(report).toHaveBeenLastCalledWith(result.current.error);
  });
});

describe("which cached reads a change refreshes", () => {
  function seeded() {
    const client = testQueryClient();
    const keys = [
      queryKeys.workspace("2026-03-02", "2026-03-09"),
      queryKeys.invoice("i1"),
      queryKeys.devices,
      queryKeys.config,
      queryKeys.portal("t1"),
    ];
    for (const key of keys) client.setQueryData(key, {});
    const stale = () => keys.filter((key) => client.getQueryState(key)?.isInvalidated).map((key) => key[0]);
    return { client, stale };
  }

  it.each([
    ["by default, every read of the workspace", undefined, ["workspace", "invoice", "devices"]],
    ["only the reads it names", [queryKeys.devices], ["devices"]],
    ["none when it names none", [], []],
  ])("%s", async (_case, invalidates, expected) => {
    fakeServer({ "POST /api/v1/invoices": () => json(200, {}) });
    const { client, stale } = seeded();
    const { result } = renderChange({ send: postDraft, ...(invalidates ? { invalidates } : {}) }, client);
    await attempt(() => result.current.mutateAsync({ memo: "March" }));
    expect(stale()).toEqual(expected);
  });

  it("refreshes nothing when the change fails", async () => {
    fakeServer({ "POST /api/v1/invoices": () => envelope(400, "INVALID_REQUEST", "No.") });
    const { client, stale } = seeded();
    const { result } = renderChange({ send: postDraft }, client);
    await attempt(() => result.current.mutateAsync({ memo: "March" }));
    expect(stale()).toEqual([]);
  });
});
