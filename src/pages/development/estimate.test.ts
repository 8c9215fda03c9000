// @vitest-environment node
import { describe, expect, it } from "vitest";
import { billedSeconds, estimateLine, hourlyRate, type EstimateInput } from "./estimate";

describe("hourlyRate", () => {
  it.each([
    [12000, 9000, 15000, 12000],
    [null, 9000, 15000, 9000],
    [null, null, 15000, 15000],
    [0, 9000, 15000, 0],
  ])("project %s, client %s, workspace %s gives %s", (project, client, workspace, expected) => {
    expect(hourlyRate(project, client, workspace)).toBe(expected);
  });
});

describe("billedSeconds", () => {
  it.each([
    [61 * 60, 15, 75 * 60],
    [60 * 60, 15, 60 * 60],
    [61 * 60, 0, 61 * 60],
    [1, 6, 360],
    [0, 30, 0],
  ])("%i seconds with %i-minute rounding bill %i seconds", (seconds, rounding, expected) => {
    expect(billedSeconds(seconds, rounding)).toBe(expected);
  });
});

describe("estimateLine", () => {
  const hourly = { name: "Atlas redesign", client_name: "Northwind", model: "hourly", rate: 15000 };
  const base: EstimateInput = {
    project: hourly,
    clientRate: 9000,
    workspaceRate: 12000,
    roundingMinutes: 15,
    durationMinutes: 61,
    billable: true,
  };

  it.each<[string, Partial<EstimateInput>, string]>([
    ["61 minutes bill as 75", {}, "Northwind / Atlas redesign · $150/hour · USD · $187.50 estimated (15 minute rounding)"],
    ["no rounding", { roundingMinutes: 0 }, "Northwind / Atlas redesign · $150/hour · USD · $152.50 estimated (no minute rounding)"],
    [
      "the client's rate when the project has none",
      { project: { ...hourly, rate: null }, roundingMinutes: 0, durationMinutes: 20 },
      "Northwind / Atlas redesign · $90/hour · USD · $30.00 estimated (no minute rounding)",
    ],
    [
      "an amount rounded to the cent",
      { project: { ...hourly, rate: 10050 }, roundingMinutes: 0, durationMinutes: 7 },
      "Northwind / Atlas redesign · $100.50/hour · USD · $11.73 estimated (no minute rounding)",
    ],
    ["an empty duration", { durationMinutes: 0 }, "Northwind / Atlas redesign · $150/hour · USD · $0.00 estimated (15 minute rounding)"],
    ["non-billable work", { billable: false }, "Northwind / Atlas redesign · $150/hour · USD · hourly billing treatment"],
    [
      "a fixed-fee project",
      { project: { ...hourly, model: "fixed" } },
      "Northwind / Atlas redesign · $150/hour · USD · fixed billing treatment",
    ],
    ["no project: the workspace rate", { project: null }, "Choose a project to save time · $120/hour · USD · unassigned billing treatment"],
  ])("%s", (_name, change, expected) => {
    expect(estimateLine({ ...base, ...change })).toBe(expected);
  });
});
