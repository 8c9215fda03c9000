import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { WeekChart } from "./WeekChart";

describe("the week chart", () => {
  it("draws each day's stack against an eight-hour scale and marks today", () => {
    render(
      <WeekChart
        from="2026-03-02"
        to="2026-03-05"
        daily={[{ date: "2026-03-03", billable: 3 * 3600, nonbillable: 3600 }]}
        today="2026-03-03"
      />,
    );
    const chart = screen.getByRole("img", { name: "Time by day, billable and non-billable" });
    const days = chart.querySelectorAll(".week-chart-day");
    expect(days).toHaveLength(3);
    const tuesday = chart.querySelector('[data-date="2026-03-03"]')!;
    expect(tuesday).toHaveClass("today");
    expect(tuesday.querySelector("title")).toHaveTextContent("Mar 3: 4.0h");
    const billable = Number(tuesday.querySelector(".week-chart-billable")!.getAttribute("height"));
    const nonbillable = Number(tuesday.querySelector(".week-chart-nonbillable")!.getAttribute("height"));
    // Three of eight hours billable, one non-billable.
    expect(billable / nonbillable).toBeCloseTo(3);
    expect(Array.from(chart.querySelectorAll(".week-chart-axis text"), (t) => t.textContent)).toEqual(["8h", "4h", "0h"]);
  });
});
