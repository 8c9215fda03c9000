// @vitest-environment node
import { describe, expect, it } from "vitest";
import { filterEntries, PALETTE_LIMIT, paletteEntries } from "./palette";

const projects = Array.from({ length: 8 }, (_, i) => ({ id: `p${i}`, name: `Project ${i}`, client_name: `Client ${i}` }));
const entries = paletteEntries({ projects });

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
    ["ctrl+shift+n", 1, "Add manual time"],
    ["nothing like this", 0, undefined],
  ])("for the search %j shows %i entries starting with %j", (search, count, first) => {
    const shown = filterEntries(entries, search);
    expect(shown).toHaveLength(count);
    expect(shown[0]?.label).toBe(first);
  });

  it("matches across the space between label and detail", () => {
    expect(filterEntries(entries, "today go").map((entry) => entry.label)).toEqual(["Today"]);
  });

  it("finds clients, invoices by number or client, and entries by the words of their description", () => {
    const found = paletteEntries({
      projects,
      clients: [{ id: "c1", name: "Northwind", email: "ap@northwind.example" }],
      invoices: [{ id: "i1", number: "KES-0042", client_name: "Northwind" }],
      entries: [
        { id: "e1", description: "Webhook retries and backoff", project_name: "Harbor", client_name: "Northwind", invoice_id: null },
        { id: "e2", description: "Billed webhook work", project_name: "Harbor", client_name: "Northwind", invoice_id: "i1" },
        { id: "e3", description: " ", project_name: "Harbor", client_name: "Northwind", invoice_id: null },
      ],
    });
    const find = (search: string) => filterEntries(found, search).map((entry) => [entry.label, entry.action]);
    expect(find("kes-0042")).toEqual([["Invoice KES-0042", { kind: "navigate", path: "/invoice/i1" }]]);
    expect(find("northwind").map(([label]) => label)).toEqual([
      "Northwind",
      "Invoice KES-0042",
      "Webhook retries and backoff",
      "Billed webhook work",
    ]);
    expect(find("backoff webhook")).toEqual([["Webhook retries and backoff", { kind: "review-entry", entryId: "e1" }]]);
    expect(find("billed")).toEqual([["Billed webhook work", { kind: "navigate", path: "/invoice/i1" }]]);
  });
});
