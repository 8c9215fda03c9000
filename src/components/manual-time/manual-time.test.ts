// @vitest-environment node
import { describe, expect, it } from "vitest";
import { defaultFields, manualInterval, readDraft, writeDraft, type ManualTimeFields } from "./manual-time";

const base: ManualTimeFields = { ...defaultFields(new Date(2026, 2, 2, 10, 0, 42)), project: "p1" };
const local = (...parts: [number, number, number, number, number, number?]) =>
  new Date(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5] ?? 0).getTime();

describe("the manual-time interval", () => {
  it.each([
    ["1 h 30 min finishing at 10:00", { hours: "1.5", minutes: "0" }, local(2026, 2, 2, 8, 30), local(2026, 2, 2, 10, 0)],
    ["1 h 30 min as hours and minutes", { hours: "1", minutes: "30" }, local(2026, 2, 2, 8, 30), local(2026, 2, 2, 10, 0)],
    ["minutes alone", { hours: "0", minutes: "45" }, local(2026, 2, 2, 9, 15), local(2026, 2, 2, 10, 0)],
    ["a blank hours box", { hours: "", minutes: "5" }, local(2026, 2, 2, 9, 55), local(2026, 2, 2, 10, 0)],
    ["work across midnight", { hours: "2", minutes: "0", time: "01:00" }, local(2026, 2, 1, 23, 0), local(2026, 2, 2, 1, 0)],
    ["a third of an hour rounded to the second", { hours: "0.3333", minutes: "0" }, local(2026, 2, 2, 9, 40), local(2026, 2, 2, 10, 0)],
    ["the longest week", { hours: "168", minutes: "0" }, local(2026, 1, 23, 10, 0), local(2026, 2, 2, 10, 0)],
    ["start and end", { mode: "range", start: "2026-03-02T09:05", end: "2026-03-02T11:20" }, local(2026, 2, 2, 9, 5), local(2026, 2, 2, 11, 20)],
  ] as const)("takes %s", (_case, change, start, end) => {
    const result = manualInterval({ ...base, ...change });
    expect(result.ok && [result.interval.startedAt.getTime(), result.interval.endedAt.getTime()]).toEqual([start, end]);
  });

  it.each([
    ["hours above a week", { hours: "168.5" }, "Enter hours from 0 to 168."],
    ["negative hours", { hours: "-1" }, "Enter hours from 0 to 168."],
    ["text for hours", { hours: "two" }, "Enter hours from 0 to 168."],
    ["sixty minutes", { minutes: "60" }, "Enter whole minutes from 0 to 59."],
    ["a fraction of a minute", { minutes: "1.5" }, "Enter whole minutes from 0 to 59."],
    ["nothing at all", { hours: "0", minutes: "0" }, "Enter a duration of at least one second."],
    ["a date that does not exist", { date: "2026-02-30" }, "Enter a valid date and finishing time."],
    ["an empty time", { time: "" }, "Enter a valid date and finishing time."],
    ["an empty start", { mode: "range", start: "" }, "Enter a valid start date and time."],
    ["an end before the start", { mode: "range", start: "2026-03-02T11:00", end: "2026-03-02T10:00" }, "The end must be after the start."],
    ["an end equal to the start", { mode: "range" }, "The end must be after the start."],
  ] as const)("refuses %s before sending", (_case, change, message) => {
    expect(manualInterval({ ...base, ...change })).toEqual({ ok: false, message });
  });
});

function memoryStorage(initial?: string): Storage {
  const items = new Map<string, string>(initial === undefined ? [] : [["manual-time-draft", initial]]);
  return {
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (name) => items.get(name) ?? null,
    key: (index) => [...items.keys()][index] ?? null,
    removeItem: (name) => void items.delete(name),
    setItem: (name, value) => void items.set(name, value),
  };
}

describe("the manual-time draft", () => {
  it.each([
    ["no draft", undefined],
    ["unreadable JSON", "{not json"],
    ["a list", "[1,2]"],
    ["null", "null"],
  ])("reads %s as empty", (_case, stored) => {
    expect(readDraft(memoryStorage(stored))).toEqual({});
  });

  it("keeps only the form's text fields and a known mode", () => {
    const stored = JSON.stringify({ project: "p1", hours: 2, key: "k1", mode: "sideways", extra: "x", billable: "false" });
    expect(readDraft(memoryStorage(stored))).toEqual({ project: "p1", key: "k1", billable: "false" });
  });

  it("reads back what it wrote", () => {
    const storage = memoryStorage();
    const draft = { ...base, description: "Invoices", key: "0b7c9f10-1111-4aaa-8bbb-000000000009" };
    writeDraft(storage, draft);
    expect(readDraft(storage)).toEqual(draft);
  });
});
