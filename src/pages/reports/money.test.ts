// @vitest-environment node
import { describe, expect, it } from "vitest";
import { formatMoney } from "../../lib/format";
import { cashLines } from "./money";

describe("cashLines", () => {
  it.each([
    [{ cash: 0, refunds: 0, fees: 0 }, ["$0.00", "$0.00", "$0.00", "$0.00"]],
    [{ cash: 125_000, refunds: 20_000, fees: 3_655 }, ["$1,250.00", "-$200.00", "-$36.55", "$1,013.45"]],
    [{ cash: 1_000, refunds: 1_500, fees: 0 }, ["$10.00", "-$15.00", "$0.00", "-$5.00"]],
  ])("from %j reads %j", (figures, shown) => {
    expect(cashLines(figures).map((line) => formatMoney(line.cents, true))).toEqual(shown);
  });
});
