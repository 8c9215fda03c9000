import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { envelope, fakeServer, json } from "../../test/render";
import type { LocalRepository, LocalSession } from "../schemas/tracking";
import { LINK_FIRST_MESSAGE, sendSession } from "./development";

const repository: LocalRepository = {
  id: "local-repo",
  serverId: "0b7c9f10-aaaa-4aaa-8bbb-00000000000a",
  identity: "acme/web",
  name: "web",
  path: "/src/web",
  branch: "main",
  defaultBranch: null,
  mode: "assisted",
  lastActivity: null,
  error: null,
};

const session: LocalSession = {
  id: "0b7c9f10-bbbb-4aaa-8bbb-00000000000b",
  repositoryId: "local-repo",
  branch: "feature/totals",
  startedAt: 1_772_467_200,
  endedAt: 1_772_467_230,
  inferredSeconds: 30,
  state: "completed",
  evidence: [{ at: 1_772_467_200, kind: "started", detail: "Metadata activity detected" }],
};

let nativeCalls: { command: string; args: Record<string, unknown> }[];

beforeEach(() => {
  nativeCalls = [];
  vi.stubGlobal("__KESTRUM_NATIVE__", {
    invoke: async (command: string, args: Record<string, unknown>) => {
      nativeCalls.push({ command, args });
      return null;
    },
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("sendSession", () => {
  it("sends the session under its own id as key, with UTC timestamps, then deletes it locally", async () => {
    const server = fakeServer({ "POST /api/v1/development-sessions": () => json(201, { id: "server-session" }) });
    await sendSession(session, repository, 240);
    expect(server.calls).toHaveLength(1);
    expect(server.calls[0]!.headers["Idempotency-Key"]).toBe(session.id);
    expect(server.calls[0]!.body).toEqual({
      id: session.id,
      repositoryId: repository.serverId,
      branch: "feature/totals",
      startedAt: "2026-03-02T16:00:00.000Z",
      endedAt: "2026-03-02T16:00:30.000Z",
      inferredSeconds: 30,
      mergeSeconds: 240,
      evidence: [{ at: "2026-03-02T16:00:00.000Z", kind: "started", detail: "Metadata activity detected" }],
    });
    expect(nativeCalls).toEqual([{ command: "tracking_remove_session", args: { id: session.id } }]);
  });

  it("refuses a session of an unlinked repository without sending it", async () => {
    const server = fakeServer({});
    await expect(sendSession(session, { ...repository, serverId: null }, 300)).rejects.toThrow(LINK_FIRST_MESSAGE);
    expect(server.calls).toHaveLength(0);
    expect(nativeCalls).toHaveLength(0);
  });

  it("keeps a refused session on the device", async () => {
    fakeServer({
      "POST /api/v1/development-sessions": () => envelope(404, "NOT_FOUND", "This repository was not found. Link it again."),
    });
    await expect(sendSession(session, repository, 300)).rejects.toThrow("This repository was not found. Link it again.");
    expect(nativeCalls).toHaveLength(0);
  });

  it("counts a session the server already holds as delivered when its key was first used with another body", async () => {
    const server = fakeServer({
      "POST /api/v1/development-sessions": (init) =>
        (init.headers as Record<string, string>)["Idempotency-Key"] === session.id
          ? envelope(422, "IDEMPOTENCY_KEY_REUSED", "This request reused the key of a different change.")
          : json(201, { id: "server-session" }),
    });
    await sendSession(session, repository, 600);
    expect(server.calls).toHaveLength(2);
    const retryKey = server.calls[1]!.headers["Idempotency-Key"];
    expect(retryKey).toMatch(/^[0-9a-f-]{36}$/);
    expect(retryKey).not.toBe(session.id);
    expect(server.calls[1]!.body).toEqual(server.calls[0]!.body);
    expect(nativeCalls.map((call) => call.command)).toEqual(["tracking_remove_session"]);
  });
});
