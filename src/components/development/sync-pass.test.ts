// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { LocalRepository, LocalSession, TrackingState } from "../../lib/schemas/tracking";
import { RequestError } from "../../lib/request-error";
import { planSync, runSyncPass, type ServerTracking, type SessionDelivery, type SyncIo } from "./sync-pass";

function repository(id: string, overrides: Partial<LocalRepository> = {}): LocalRepository {
  return {
    id,
    serverId: `server-${id}`,
    identity: `acme/${id}`,
    name: id,
    path: `/src/${id}`,
    branch: "main",
    defaultBranch: "main",
    mode: "assisted",
    lastActivity: null,
    error: null,
    ...overrides,
  };
}

function session(id: string, repositoryId: string, overrides: Partial<LocalSession> = {}): LocalSession {
  return {
    id,
    repositoryId,
    branch: "feature/x",
    startedAt: 1_700_000_000,
    endedAt: 1_700_000_600,
    inferredSeconds: 600,
    state: "completed",
    evidence: [],
    ...overrides,
  };
}

function state(repositories: LocalRepository[], sessions: LocalSession[], minimumSeconds = 300): TrackingState {
  return { repositories, sessions, settings: { idleSeconds: 600, mergeSeconds: 300, minimumSeconds } };
}

const enabled = (...ids: string[]): ServerTracking[] => ids.map((id) => ({ id: `server-${id}`, tracking_enabled: true }));

describe("planSync", () => {
  it.each<[string, TrackingState, ServerTracking[], string[], string[]]>([
    ["an enabled repository is left alone", state([repository("a")], []), enabled("a"), [], []],
    [
      "tracking the workspace disabled is paused",
      state([repository("a", { mode: "automatic" })], []),
      [{ id: "server-a", tracking_enabled: false }],
      ["a"],
      [],
    ],
    ["a server record that is gone pauses tracking", state([repository("a")], []), [], ["a"], []],
    ["a manual repository needs no pause", state([repository("a", { mode: "manual" })], []), [], [], []],
    ["an unlinked repository needs no pause", state([repository("a", { serverId: null })], []), [], [], []],
  ])("%s", (_name, local, server, pauses, sends) => {
    const plan = planSync(local, server);
    expect(plan.pauses.map((r) => r.id)).toEqual(pauses);
    expect(plan.sends.map((d) => d.session.id)).toEqual(sends);
  });

  it("sends finished sessions that reach the minimum, of enabled repositories, in local order", () => {
    const local = state(
      [repository("a"), repository("b"), repository("off"), repository("unlinked", { serverId: null })],
      [
        session("s1", "b"),
        session("open", "a", { state: "active" }),
        session("paused", "a", { state: "paused" }),
        session("at-minimum", "a", { inferredSeconds: 300 }),
        session("short", "a", { inferredSeconds: 299 }),
        session("disabled", "off"),
        session("unlinked", "unlinked"),
        session("orphan", "gone"),
        session("interrupted", "a", { state: "interrupted" }),
      ],
    );
    const server = [...enabled("a", "b"), { id: "server-off", tracking_enabled: false }];
    expect(planSync(local, server).sends.map((d) => d.session.id)).toEqual(["s1", "at-minimum", "interrupted"]);
  });

  it("sends everything finished when the minimum is 0", () => {
    const local = state([repository("a")], [session("empty", "a", { inferredSeconds: 0 })], 0);
    expect(planSync(local, enabled("a")).sends).toHaveLength(1);
  });
});

/** A tracker and server in memory; `refuse` names sessions the server refuses. */
function fakeIo(local: TrackingState, server: ServerTracking[] | Error, refuse: Record<string, Error> = {}) {
  const log: string[] = [];
  let tracked = local;
  const io: SyncIo = {
    trackingState: async () => tracked,
    serverRepositories: async () => {
      if (server instanceof Error) throw server;
      return server;
    },
    pause: async (repository) => {
      log.push(`pause ${repository.id}`);
    },
    send: async ({ session: sent }: SessionDelivery, mergeSeconds) => {
      const refusal = refuse[sent.id];
      if (refusal) {
        log.push(`refused ${sent.id}`);
        throw refusal;
      }
      log.push(`sent ${sent.id} merge ${mergeSeconds}`);
      tracked = { ...tracked, sessions: tracked.sessions.filter((s) => s.id !== sent.id) };
    },
    delivered: () => log.push("sessions stale"),
  };
  return { io, log };
}

describe("runSyncPass", () => {
  it("goes on past a refused session and keeps the first failure for the banner", async () => {
    const local = state([repository("a")], [session("s1", "a"), session("s2", "a"), session("s3", "a")]);
    const { io, log } = fakeIo(local, enabled("a"), {
      s1: new RequestError("NOT_FOUND", "This repository was not found. Link it again."),
      s2: new RequestError("IDEMPOTENCY_IN_FLIGHT", "This change is still being processed."),
    });
    const result = await runSyncPass(io);
    expect(log).toEqual(["refused s1", "refused s2", "sent s3 merge 300", "sessions stale"]);
    expect(result.syncError).toBe("This repository was not found. Link it again.");
    // The refused sessions stay on the device for the next pass.
    expect(result.sessions.map((s) => s.id)).toEqual(["s1", "s2"]);
  });

  it("retries a refused session on the next pass and clears the banner once it is through", async () => {
    const local = state([repository("a")], [session("s1", "a")]);
    const refusals: Record<string, Error> = { s1: new Error("Unable to reach your workspace.") };
    const { io } = fakeIo(local, enabled("a"), refusals);
    expect((await runSyncPass(io)).syncError).toBe("Unable to reach your workspace.");
    delete refusals.s1;
    const second = await runSyncPass(io);
    expect(second.syncError).toBeUndefined();
    expect(second.sessions).toEqual([]);
  });

  it("pauses and sends nothing when the server's repositories cannot be read", async () => {
    const local = state([repository("a", { mode: "automatic" })], [session("s1", "a")]);
    const { io, log } = fakeIo(local, new RequestError("NETWORK", "Cannot reach your workspace. Your input is preserved."));
    const result = await runSyncPass(io);
    expect(log).toEqual([]);
    expect(result).toEqual({ ...local, syncError: "Cannot reach your workspace. Your input is preserved." });
  });

  it("pauses a repository even when one pause fails", async () => {
    const local = state([repository("a"), repository("b")], []);
    const { io, log } = fakeIo(local, []);
    io.pause = async (repository) => {
      log.push(`pause ${repository.id}`);
      if (repository.id === "a") throw "Activity state unavailable";
    };
    const result = await runSyncPass(io);
    expect(log).toEqual(["pause a", "pause b"]);
    expect(result.syncError).toBe("Activity state unavailable");
  });

  it("fails outright when the local state cannot be read", async () => {
    const { io } = fakeIo(state([], []), []);
    io.trackingState = async () => {
      throw new RequestError("NETWORK", "Open your authenticated workspace before viewing local activity.");
    };
    await expect(runSyncPass(io)).rejects.toThrow("Open your authenticated workspace before viewing local activity.");
  });
});
