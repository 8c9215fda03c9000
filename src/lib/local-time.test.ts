// @vitest-environment node
import { describe, expect, it } from "vitest";
import { localDateTimeInput, parseLocalDateAndTime, parseLocalDateTime } from "./local-time";

describe("parseLocalDateTime", () => {
  it.each([
    ["2026-03-02T17:30", new Date(2026, 2, 2, 17, 30)],
    ["2026-03-02T17:30:15", new Date(2026, 2, 2, 17, 30, 15)],
    ["2026-03-02 17:30", null],
    ["2026-02-31T10:00", null],
    ["2026-03-02T24:00", null],
    ["2026-03-02T17:30Z", null],
    ["", null],
  ])("reads %j", (text, moment) => {
    expect(parseLocalDateTime(text)?.getTime() ?? null).toBe(moment?.getTime() ?? null);
  });

  it("writes what it reads, to the minute or to the second", () => {
    const moment = new Date(2026, 0, 5, 8, 4, 9);
    expect(localDateTimeInput(moment)).toBe("2026-01-05T08:04");
    expect(localDateTimeInput(moment, true)).toBe("2026-01-05T08:04:09");
    expect(parseLocalDateTime(localDateTimeInput(moment, true))?.getTime()).toBe(moment.getTime());
    expect(parseLocalDateAndTime("2026-01-05", "08:04")?.getTime()).toBe(new Date(2026, 0, 5, 8, 4).getTime());
  });
});
