// @vitest-environment node
import { describe, expect, it } from "vitest";
import { axisLabels, chartDays, chartScale, dayCount } from "./week-chart";

const hours = (h: number) => h * 3600;

describe("the chart's scale", () => {
  it.each([
    ["no time at all", [], hours(8), ["8h", "4h", "0h"]],
    ["a short week", [hours(2), hours(7.5)], hours(8), ["8h", "4h", "0h"]],
    ["a day of exactly eight hours", [hours(8)], hours(8), ["8h", "4h", "0h"]],
    ["a long day", [hours(3), hours(11)], hours(11), ["11h", "5.5h", "0h"]],
  ])("with %s is %i seconds", (_case, totals, scale, labels) => {
    const result = chartScale(totals.map((total) => ({ total })));
    expect(result).toBe(scale);
    expect(axisLabels(result)).toEqual(labels);
  });
});

describe("the chart's days", () => {
  it.each([
    ["a week", "2026-03-02", "2026-03-09", 7],
    ["the first day of a week", "2026-03-02", "2026-03-03", 1],
    ["a month", "2026-03-01", "2026-04-01", 31],
    ["a week across the spring clock change", "2026-03-08", "2026-03-15", 7],
    ["an empty range", "2026-03-02", "2026-03-02", 1],
    ["unreadable dates", "soon", "later", 1],
  ])("spans %s", (_case, from, to, days) => {
    expect(dayCount(from, to)).toBe(days);
  });

  it("labels a week by weekday letter and matches each day to its row", () => {
    const days = chartDays(
      "2026-03-02",
      "2026-03-09",
      [
        { date: "2026-03-03", billable: hours(3), nonbillable: hours(1) },
        { date: "2026-03-20", billable: hours(9), nonbillable: 0 },
      ],
      "2026-03-04",
    );
    expect(days.map((day) => day.label).join("")).toBe("MTWTFSS");
    expect(days[1]).toMatchObject({ date: "2026-03-03", total: hours(4), tooltip: "Mar 3: 4.0h", isToday: false });
    expect(days.filter((day) => day.isToday).map((day) => day.date)).toEqual(["2026-03-04"]);
    expect(days[6]?.total).toBe(0);
  });

  it("labels a month by every fifth day of the month", () => {
    const days = chartDays("2026-03-01", "2026-04-01", [], "2026-03-15");
    const numbered = days.filter((day) => day.label !== "·").map((day) => day.label);
    expect(numbered).toEqual(["5", "10", "15", "20", "25", "30"]);
    expect(days).toHaveLength(31);
    expect(days[30]?.date).toBe("2026-03-31");
  });

  it("crosses a month's end within a week", () => {
    const days = chartDays("2026-02-26", "2026-03-05", [], "2026-03-01");
    expect(days.map((day) => day.date)).toEqual([
      "2026-02-26",
      "2026-02-27",
      "2026-02-28",
      "2026-03-01",
      "2026-03-02",
      "2026-03-03",
      "2026-03-04",
    ]);
  });
});
