// @vitest-environment node
import { describe, expect, it } from "vitest";
import { filterEntries, PALETTE_LIMIT, paletteEntries } from "./palette";

const projects = Array.from({ length: 8 }, (_, i) => ({ id: `p${i}`, name: `Project ${i}`, client_name: `Client ${i}` }));
const entries = paletteEntries(projects);

describe("the command palette's entries", () => {
  it("lists the timer, the pages, Friday Close, manual time, then every project", () => {
    expect(entries.slice(0, 11).map((entry) => entry.label)).toEqual([
      "Open compact timer",
      "Today",
      "Clients",
      "Projects",
      "Time",
      "Development",
      "Billing",
      "Reports",
      "Friday Close",
      "Add manual time",
      "Project 0",
    ]);
    expect(entries.at(-1)).toMatchObject({ label: "Project 7", detail: "Client 7", action: { path: "/projects/p7" } });
  });

  it.each([
    ["", PALETTE_LIMIT, "Open compact timer"],
    ["go to page", 7, "Today"],
    ["TIME", 3, "Open compact timer"],
    ["client 3", 1, "Project 3"],
    ["review & bill", 1, "Friday Close"],
    ["⌘ ⇧ n", 1, "Add manual time"],
    ["nothing like this", 0, undefined],
  ])("for the search %j shows %i entries starting with %j", (search, count, first) => {
    const shown = filterEntries(entries, search);
    expect(shown).toHaveLength(count);
    expect(shown[0]?.label).toBe(first);
  });

  it("matches across the space between label and detail", () => {
    expect(filterEntries(entries, "today go").map((entry) => entry.label)).toEqual(["Today"]);
  });
});
