import { describe, expect, it } from "vitest";
import { draftRequest, everySelected, sourceSubtitle, sourceTitle, sourcesByClient, sourcesInPeriod } from "./billable-sources";
import type { BillableSource } from "./schemas/billing";

const source = (over: Partial<BillableSource>): BillableSource => ({
  id: "s",
  kind: "time",
  client_id: "c1",
  project_id: "p1",
  project_name: "Atlas",
  title: "Build the thing",
  amount: 100,
  ...over,
});

describe("how a source reads", () => {
  it.each([
    [source({ billed_seconds: 5400 }), "Build the thing", "Atlas · 1.5h"],
    [source({ kind: "milestone", title: "Launch" }), "Launch", "Fixed-price milestone"],
    [source({ kind: "bucket", title: "Engineering hours", purchased_seconds: 72_000 }), "Engineering hours", "Atlas · 20.0h prepaid"],
    [source({ kind: "period", title: "Atlas", starts_on: "2026-03-01", ends_on: "2026-03-31" }), "Atlas support", "2026-03-01 – 2026-03-31"],
  ])("%#: %o", (item, title, subtitle) => {
    expect(sourceTitle(item)).toBe(title);
    expect(sourceSubtitle(item)).toBe(subtitle);
  });
});

describe("sources of a billing period", () => {
  const period = { from: "2026-03-01", to: "2026-04-01" };
  it.each([
    ["time on the first day", source({ started_at: "2026-03-01T00:10:00Z" }), true],
    ["time on the exclusive end", source({ started_at: "2026-04-01T09:00:00Z" }), false],
    ["time before the period", source({ started_at: "2026-02-28T23:00:00Z" }), false],
    ["a milestone, whatever the dates", source({ kind: "milestone" }), true],
    ["a support period outside the dates", source({ kind: "period", starts_on: "2025-01-01", ends_on: "2025-02-01" }), true],
  ])("%s", (_name, item, kept) => {
    expect(sourcesInPeriod([item], period)).toHaveLength(kept ? 1 : 0);
  });
});

describe("the inbox per client", () => {
  it("follows the client order, skips clients with nothing and sums cents exactly", () => {
    const sources = [
      source({ id: "a", client_id: "c2", amount: 9_997 }),
      source({ id: "b", client_id: "c1", amount: 1 }),
      source({ id: "c", client_id: "c2", amount: 3 }),
    ];
    expect(sourcesByClient(["c1", "c3", "c2"], sources)).toEqual([
      { clientId: "c1", count: 1, amount: 1 },
      { clientId: "c2", count: 2, amount: 10_000 },
    ]);
  });
});

describe("select eligible work", () => {
  it.each([
    ["nothing to select", [], [], false],
    ["all chosen", ["a", "b"], ["a", "b"], true],
    ["one missing", ["a", "b"], ["a"], false],
  ])("%s", (_name, ids, chosen, checked) => {
    expect(everySelected(ids.map((id) => ({ id })), new Set(chosen))).toBe(checked);
  });
});

describe("the draft request", () => {
  it("splits the chosen sources by kind", () => {
    const chosen = [
      source({ id: "t1" }),
      source({ id: "m1", kind: "milestone" }),
      source({ id: "t2" }),
      source({ id: "b1", kind: "bucket" }),
      source({ id: "p1", kind: "period" }),
    ];
    expect(draftRequest("c1", "date", chosen)).toEqual({
      clientId: "c1",
      groupBy: "date",
      timeEntryIds: ["t1", "t2"],
      milestoneIds: ["m1"],
      bucketIds: ["b1"],
      periodIds: ["p1"],
    });
  });
});
