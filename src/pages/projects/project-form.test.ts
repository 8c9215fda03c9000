// @vitest-environment node
import { describe, expect, it } from "vitest";
import { DOLLARS_MESSAGE } from "../../lib/format";
import { ESTIMATE_MESSAGE, FEE_MESSAGE, projectBody, type ProjectForm } from "./project-form";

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
