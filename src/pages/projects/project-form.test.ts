// @vitest-environment node
import { describe, expect, it } from "vitest";
import { DOLLARS_MESSAGE } from "../../lib/format";
import {
  ESTIMATE_MESSAGE,
  FEE_MESSAGE,
  projectBody,
  projectEditBody,
  projectFormOf,
  projectHasWork,
  type ProjectForm,
} from "./project-form";

const form = (overrides: Partial<ProjectForm> = {}): ProjectForm => ({
  name: " Harbor API ",
  clientId: "0b7c9f10-2222-4aaa-8bbb-000000000002",
  description: "",
  model: "hourly",
  amount: "",
  estimateHours: "",
  ...overrides,
});

describe("projectBody", () => {
  it.each<[string, Partial<ProjectForm>, object]>([
    ["an hourly project on the default rate", {}, { rate: null, fee: 0, estimateSeconds: null }],
    ["an hourly project with its own rate", { amount: "150" }, { rate: 15000, fee: 0 }],
    ["a prepaid project with a rate", { model: "prepaid", amount: "99.5" }, { rate: 9950, fee: 0 }],
    ["a fixed-price project", { model: "fixed", amount: "12000" }, { rate: null, fee: 1_200_000 }],
    ["a support project", { model: "support", amount: "800.00" }, { rate: null, fee: 80_000 }],
    ["an estimate in quarter hours", { estimateHours: "0.25" }, { estimateSeconds: 900 }],
    ["an estimate rounded to the second", { estimateHours: "1.0001" }, { estimateSeconds: 3600 }],
  ])("sends %s", (_case, overrides, expected) => {
    expect(projectBody(form(overrides))).toMatchObject({ name: "Harbor API", currency: "USD", ...expected });
  });

  it.each<[string, Partial<ProjectForm>, string]>([
    ["a fixed price without a fee", { model: "fixed" }, FEE_MESSAGE],
    ["a fee in the wrong form", { model: "fixed", amount: "12." }, DOLLARS_MESSAGE],
    ["a rate with three decimals", { amount: "1.234" }, DOLLARS_MESSAGE],
    ["an estimate under a quarter hour", { estimateHours: "0.2" }, ESTIMATE_MESSAGE],
    ["an estimate that is not a number", { estimateHours: "soon" }, ESTIMATE_MESSAGE],
  ])("refuses %s", (_case, overrides, message) => {
    expect(() => projectBody(form(overrides))).toThrow(message);
  });
});

describe("editing a project", () => {
  const saved = { name: "Harbor API", client_id: "c", description: "Docs", model: "hourly" as const, rate: 12550, fee: 0, estimate_seconds: 5400 };

  it("starts from the project and sends back what it was, with the terms only while they may change", () => {
    const start = projectFormOf(saved);
    expect(start).toMatchObject({ amount: "125.50", estimateHours: "1.5" });
    expect(projectEditBody(start, false)).toEqual({
      currency: "USD",
      name: "Harbor API",
      description: "Docs",
      rate: 12550,
      estimateSeconds: 5400,
    });
    expect(projectEditBody({ ...start, model: "fixed", amount: "900" }, true)).toMatchObject({ model: "fixed", fee: 90_000, rate: null });
  });

  it.each<[string, Parameters<typeof projectHasWork>[1], boolean]>([
    ["nothing recorded", { entries: [], buckets: [], milestones: [{ project_id: "p", invoice_id: null }], timer: null }, false],
    ["an entry", { entries: [{ project_id: "p" }], buckets: [], milestones: [], timer: null }, true],
    ["another project's entry", { entries: [{ project_id: "q" }], buckets: [], milestones: [], timer: null }, false],
    ["an invoiced milestone", { entries: [], buckets: [], milestones: [{ project_id: "p", invoice_id: "i" }], timer: null }, true],
    ["a bucket", { entries: [], buckets: [{ project_id: "p" }], milestones: [], timer: null }, true],
    ["its timer", { entries: [], buckets: [], milestones: [], timer: { project_id: "p" } }, true],
  ])("counts %s as work", (_case, records, expected) => {
    expect(projectHasWork("p", records)).toBe(expected);
  });
});
