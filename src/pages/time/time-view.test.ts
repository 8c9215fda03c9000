// @vitest-environment node
import { describe, expect, it } from "vitest";
import { zonedDate } from "../../lib/zoned-date";
import { groupByDay, inTab, matchesSearch, type TimeTab, type ViewEntry } from "./time-view";

const entry = (overrides: Partial<ViewEntry> = {}): ViewEntry => ({
  description: "Navigation polish",
  project_name: "Atlas redesign",
  client_name: "Northwind",
  started_at: "2026-03-02T15:00:00Z",
  actual_seconds: 3600,
  treatment: "hourly",
  billable: true,
  reviewed: true,
  overlap: false,
  invoice_id: null,
  ...overrides,
});

describe("the Time tabs", () => {
  it.each<[string, Partial<ViewEntry>, TimeTab[]]>([
    ["reviewed unbilled hourly work", {}, ["all", "unbilled"]],
    ["unreviewed work", { reviewed: false }, ["all", "review", "unbilled"]],
    ["work without a description", { description: "  " }, ["all", "review", "unbilled"]],
    ["overlapping work", { overlap: true }, ["all", "review", "unbilled"]],
    ["invoiced hourly work", { invoice_id: "i1" }, ["all"]],
    ["fixed-price work", { treatment: "fixed" }, ["all"]],
    ["non-billable work", { billable: false, treatment: "nonbillable" }, ["all", "nonbillable"]],
  ])("list %s under %j", (_case, overrides, tabs) => {
    const shown = (["all", "review", "unbilled", "nonbillable"] as const).filter((tab) => inTab(entry(overrides), tab));
    expect(shown).toEqual(tabs);
  });
});

describe("the Time search", () => {
  it.each([
    ["", true],
    ["POLISH", true],
    ["atlas", true],
    ["northwind", true],
    ["polish atlas", true],
    ["bluebird", false],
  ])("with %j finds the entry: %s", (search, found) => {
    expect(matchesSearch(entry(), search)).toBe(found);
  });
});

describe("groupByDay", () => {
  it("groups by the start's date in the workspace's zone and totals each day", () => {
    const entries = [
      entry({ started_at: "2026-03-03T05:30:00Z", actual_seconds: 600 }), // 23:30 on 2 March in Chicago
      entry({ started_at: "2026-03-02T15:00:00Z", actual_seconds: 1800 }),
      entry({ started_at: "2026-03-01T15:00:00Z", actual_seconds: 60 }),
    ];
    const days = groupByDay(entries, "America/Chicago");
    expect(days.map((day) => [day.date, day.label, day.totalSeconds, day.entries.length])).toEqual([
      ["2026-03-02", "Monday, March 2", 2400, 2],
      ["2026-03-01", "Sunday, March 1", 60, 1],
    ]);
    expect(zonedDate("2026-03-03T05:30:00Z", "UTC")).toBe("2026-03-03");
  });
});
