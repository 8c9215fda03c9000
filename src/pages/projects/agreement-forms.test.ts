import { describe, expect, it } from "vitest";
import { DOLLARS_MESSAGE } from "../../lib/format";
import { bucketBody, endOfLocalDay, scheduleBody } from "./agreement-forms";

describe("the bucket body", () => {
  it("sends hours as seconds, the price in cents and the expiry at the end of the local day", () => {
    expect(bucketBody("p1", { name: " Engineering hours ", hours: "20", price: "3000", expiry: "2026-06-30" })).toEqual({
      projectId: "p1",
      name: "Engineering hours",
      seconds: 72_000,
      price: 300_000,
      expiresAt: endOfLocalDay("2026-06-30"),
    });
    const end = new Date(endOfLocalDay("2026-06-30"));
    expect([end.getFullYear(), end.getMonth(), end.getDate(), end.getHours(), end.getMinutes(), end.getSeconds()]).toEqual([
      2026, 5, 30, 23, 59, 59,
    ]);
  });

  it("sends no expiry when none is chosen, and refuses a malformed price", () => {
    expect(bucketBody("p1", { name: "H", hours: "1", price: "10", expiry: "" }).expiresAt).toBeNull();
    expect(() => bucketBody("p1", { name: "H", hours: "1", price: "10.001", expiry: "" })).toThrow(DOLLARS_MESSAGE);
  });
});

describe("the schedule body", () => {
  it("carries the workspace's zone", () => {
    expect(scheduleBody("p1", { frequency: "weekly", anchor: "2026-03-31", price: "450.50" }, "Europe/Berlin")).toEqual({
      projectId: "p1",
      fee: 45_050,
      frequency: "weekly",
      anchor: "2026-03-31",
      timezone: "Europe/Berlin",
    });
  });
});
