// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  cardDraft,
  DEFAULT_FILTERS,
  durationMinutes,
  groupSessions,
  matchesFilters,
  mergePartners,
  type ReviewedSession,
  type SessionFilters,
} from "./session-view";

/** A device-local moment as the server would send it. */
const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).toISOString();

function reviewed(overrides: Partial<ReviewedSession> = {}): ReviewedSession {
  return {
    id: "s1",
    status: "suggested",
    repository_id: "r1",
    branch: "feature/Login-Page",
    client_id: "c1",
    project_id: "p1",
    project_name: "Atlas",
    task_id: null,
    billable: true,
    description: "",
    started_at: local(2026, 3, 2, 10),
    ended_at: local(2026, 3, 2, 11),
    proposed_started_at: null,
    inferred_seconds: 3000,
    adjusted_seconds: null,
    ...overrides,
  };
}

describe("matchesFilters", () => {
  it.each<[string, Partial<ReviewedSession>, Partial<SessionFilters>, boolean]>([
    ["needs review by default", {}, {}, true],
    ["approved sessions hidden by default", { status: "approved" }, {}, false],
    ["all statuses", { status: "discarded" }, { status: "all" }, true],
    ["only discarded", { status: "suggested" }, { status: "discarded" }, false],
    ["client", {}, { clientId: "c2" }, false],
    ["project", {}, { projectId: "p1" }, true],
    ["unassigned session under a project filter", { project_id: null }, { projectId: "p1" }, false],
    ["repository", {}, { repositoryId: "r2" }, false],
    ["branch ignores case", {}, { branch: "login-page" }, true],
    ["branch substring", {}, { branch: "checkout" }, false],
    ["from the day itself", { started_at: local(2026, 3, 2, 0, 0, 0) }, { from: "2026-03-02" }, true],
    ["from the next day", { started_at: local(2026, 3, 1, 23, 59, 59) }, { from: "2026-03-02" }, false],
    ["through the day's last second", { started_at: local(2026, 3, 2, 23, 59, 59) }, { through: "2026-03-02" }, true],
    ["through the day before", { started_at: local(2026, 3, 3, 0, 0, 0) }, { through: "2026-03-02" }, false],
    [
      "dates read the edited start",
      { started_at: local(2026, 3, 1, 9), proposed_started_at: local(2026, 3, 2, 9) },
      { from: "2026-03-02", through: "2026-03-02" },
      true,
    ],
  ])("%s", (_name, session, filters, expected) => {
    expect(matchesFilters(reviewed(session), { ...DEFAULT_FILTERS, ...filters })).toBe(expected);
  });
});

describe("groupSessions", () => {
  it("groups by the start's long date in the workspace zone and the project, in order of first appearance", () => {
    const sessions = [
      reviewed({ id: "a", started_at: "2026-03-03T15:00:00Z" }),
      reviewed({ id: "b", started_at: "2026-03-02T15:00:00Z", project_name: null }),
      reviewed({ id: "c", started_at: "2026-03-03T16:00:00Z" }),
      // 02:00 UTC is still the evening before in Chicago.
      reviewed({ id: "d", started_at: "2026-03-03T02:00:00Z", project_name: null }),
    ];
    expect(groupSessions(sessions, "America/Chicago").map((g) => [g.heading, g.sessions.map((s) => s.id)])).toEqual([
      ["Tuesday, March 3 · Atlas", ["a", "c"]],
      ["Monday, March 2 · Unassigned", ["b", "d"]],
    ]);
  });
});

describe("mergePartners", () => {
  it("offers only other suggestions of the same repository, branch, project, task and billing", () => {
    const all = [
      reviewed({ id: "me" }),
      reviewed({ id: "twin" }),
      reviewed({ id: "approved", status: "approved" }),
      reviewed({ id: "other-branch", branch: "main" }),
      reviewed({ id: "other-repo", repository_id: "r2" }),
      reviewed({ id: "other-project", project_id: "p2" }),
      reviewed({ id: "other-task", task_id: "t1" }),
      reviewed({ id: "nonbillable", billable: false }),
    ];
    const partners = mergePartners(all);
    expect(partners.get("me")?.map((s) => s.id)).toEqual(["twin"]);
    expect(partners.get("twin")?.map((s) => s.id)).toEqual(["me"]);
    expect(partners.get("other-branch")).toEqual([]);
    expect(partners.has("approved")).toBe(false);
  });
});

describe("card values", () => {
  it.each<[string, Partial<ReviewedSession>, Partial<ReturnType<typeof cardDraft>>]>([
    ["inferred minutes, rounded", { inferred_seconds: 3030 }, { duration: "51" }],
    ["adjusted time wins", { inferred_seconds: 3000, adjusted_seconds: 600 }, { duration: "10" }],
    ["no inferred time: empty", { inferred_seconds: 0 }, { duration: "" }],
    ["the edited start", { proposed_started_at: local(2026, 3, 2, 8, 30) }, { start: "2026-03-02T08:30:00" }],
    ["no project", { project_id: null }, { projectId: "" }],
  ])("starts a card with %s", (_name, session, expected) => {
    expect(cardDraft(reviewed(session))).toMatchObject(expected);
  });

  it("splits half-way by default, in the professional style, without AI consent", () => {
    expect(cardDraft(reviewed())).toMatchObject({
      start: "2026-03-02T10:00:00",
      splitAt: "2026-03-02T10:30:00",
      style: "professional",
      partnerId: "",
      shareWithAi: false,
    });
  });

  it.each([
    ["1", 1],
    ["10080", 10_080],
    ["10081", null],
    ["0", null],
    ["1.5", null],
    ["", null],
    [" 45 ", 45],
  ])("reads the duration %j as %s minutes", (text, minutes) => {
    expect(durationMinutes(text)).toBe(minutes);
  });
});
