// The desktop's tracking commands in memory, behind the page's native bridge.
import { vi } from "vitest";
import type { LocalRepository, LocalSession, TrackingState } from "../lib/schemas/tracking";

export function localRepository(overrides: Partial<LocalRepository> & Pick<LocalRepository, "id" | "name">): LocalRepository {
  return {
    serverId: null,
    identity: `acme/${overrides.name}`,
    path: `/src/${overrides.name}`,
    branch: "main",
    defaultBranch: "main",
    mode: "manual",
    lastActivity: null,
    error: null,
    ...overrides,
  };
}

export function localSession(overrides: Partial<LocalSession> & Pick<LocalSession, "id" | "repositoryId">): LocalSession {
  return {
    branch: "feature/totals",
    startedAt: 1_772_467_200,
    endedAt: 1_772_468_100,
    inferredSeconds: 900,
    state: "completed",
    evidence: [{ at: 1_772_467_200, kind: "started", detail: "Metadata activity detected" }],
    ...overrides,
  };
}

/** Installs the bridge; `calls` records every command but tracking_state. */
export function fakeTracker(initial: Partial<TrackingState> = {}) {
  const state: TrackingState = {
    repositories: [],
    sessions: [],
    settings: { idleSeconds: 600, mergeSeconds: 300, minimumSeconds: 300 },
    ...initial,
  };
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const invoke = async (command: string, args: Record<string, unknown>) => {
    if (command === "tracking_state") return structuredClone(state);
    calls.push({ command, args });
    if (command === "tracking_configure") {
      const repository = state.repositories.find((r) => r.id === args.repositoryId);
      if (!repository) throw "Repository is outside the active workspace";
      repository.serverId = (args.serverId as string | null) ?? null;
      repository.mode = String(args.mode);
    } else if (command === "tracking_remove_session") {
      state.sessions = state.sessions.filter((s) => s.id !== args.id);
    } else if (command === "tracking_finish") {
      for (const s of state.sessions) if (s.repositoryId === args.repositoryId && s.state !== "completed") s.state = "completed";
    } else if (command === "tracking_settings") {
      state.settings = args.settings as TrackingState["settings"];
    }
    return command === "tracking_discover" ? { ok: true } : null;
  };
  vi.stubGlobal("__KESTRUM_NATIVE__", { invoke });
  return { state, calls };
}
