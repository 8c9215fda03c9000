import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../../App";
import { project, snapshot } from "../../test/fixtures";
import { fakeServer, json, renderWithClient } from "../../test/render";
// Loaded up front, so the dialog's lazy chunk is ready when the shortcut asks for it.
import "../manual-time/ManualTimeDialog";

const manyProjects = Array.from({ length: 15 }, (_, i) =>
  project({ id: `0b7c9f10-aaaa-4aaa-8bbb-0000000000${String(i).padStart(2, "0")}`, name: `Project ${i}` }),
);

async function openFrame() {
  fakeServer({ "GET /api/v1/snapshot": () => json(200, snapshot({ projects: manyProjects })) });
  renderWithClient(<App />);
  await screen.findByRole("navigation", { name: "Workspace" });
}

function palette() {
  return screen.queryByRole("dialog", { name: "A shortcut to the good stuff" });
}

// The fixtures' workspace keeps Chicago's calendar; at a moment when the device
// (UTC) and Chicago share a date, the period asked for never moves once the
// workspace's zone is known, whatever the hour the tests run.
const SAME_DAY_EVERYWHERE = new Date("2026-03-02T18:00:00Z");

beforeEach(() => {
  vi.setSystemTime(SAME_DAY_EVERYWHERE);
  window.history.pushState({}, "", "/today");
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the command palette", () => {
  it("toggles with Control+K and focuses its search box", async () => {
    await openFrame();
    await userEvent.keyboard("{Control>}k{/Control}");
    expect(palette()).toBeInTheDocument();
    expect(screen.getByRole("searchbox", { name: "Search commands" })).toHaveFocus();
    expect(screen.getByText("Find a client, project, invoice or entry, open a page, or record some time.")).toBeInTheDocument();
    await userEvent.keyboard("{Control>}k{/Control}");
    expect(palette()).not.toBeInTheDocument();
  });

  it("opens with Command+K from the Quick find button too, and shows at most twelve entries", async () => {
    await openFrame();
    await userEvent.keyboard("{Meta>}k{/Meta}");
    expect(within(screen.getByRole("list", { name: "Commands" })).getAllByRole("button")).toHaveLength(12);
    await userEvent.click(within(palette()!).getByRole("button", { name: "Close dialog" }));
    await userEvent.click(screen.getByRole("button", { name: /Quick find/ }));
    expect(palette()).toBeInTheDocument();
  });

  it("filters as you type, runs the chosen entry, closes and forgets the search", async () => {
    await openFrame();
    await userEvent.click(screen.getByRole("button", { name: /Quick find/ }));
    await userEvent.type(screen.getByRole("searchbox", { name: "Search commands" }), "project 1");
    const entries = within(screen.getByRole("list", { name: "Commands" })).getAllByRole("button");
    expect(entries.map((entry) => entry.textContent)).toEqual([
      "Project 1Northwind",
      "Project 10Northwind",
      "Project 11Northwind",
      "Project 12Northwind",
      "Project 13Northwind",
      "Project 14Northwind",
    ]);
    expect(within(palette()!).getByRole("status")).toHaveTextContent("6 matches");
    await userEvent.keyboard("{ArrowDown}");
    // The search box keeps focus and names the highlighted entry for screen readers.
    expect(screen.getByRole("searchbox", { name: "Search commands" })).toHaveAttribute("aria-activedescendant", entries[1]!.id);
    await userEvent.keyboard("{Enter}");
    expect(palette()).not.toBeInTheDocument();
    expect(window.location.pathname).toBe(`/projects/${manyProjects[10]!.id}`);
    await userEvent.keyboard("{Control>}k{/Control}");
    expect(screen.getByRole("searchbox", { name: "Search commands" })).toHaveValue("");
  });

  it("closes on Escape", async () => {
    await openFrame();
    await userEvent.keyboard("{Control>}k{/Control}");
    await userEvent.keyboard("{Escape}");
    expect(palette()).not.toBeInTheDocument();
  });

  it("opens the manual-time dialog from its entry and from Control+Shift+N", async () => {
    await openFrame();
    await userEvent.keyboard("{Control>}k{/Control}");
    await userEvent.click(screen.getByRole("button", { name: /Add manual time/ }));
    expect(await screen.findByRole("dialog", { name: "Add a little time" }, { timeout: 10_000 })).toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    await userEvent.keyboard("{Control>}{Shift>}N{/Shift}{/Control}");
    expect(await screen.findByRole("dialog", { name: "Add a little time" }, { timeout: 10_000 })).toBeInTheDocument();
  });

  it("opens the compact timer in a named browser window", async () => {
    await openFrame();
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await userEvent.keyboard("{Control>}k{/Control}");
    await userEvent.type(screen.getByRole("searchbox", { name: "Search commands" }), "compact{Enter}");
    expect(open).toHaveBeenCalledWith("/timer", "timer", "width=480,height=460");
  });

  it("goes to Today with Control+Shift+T", async () => {
    window.history.pushState({}, "", "/reports");
    await openFrame();
    await userEvent.keyboard("{Control>}{Shift>}T{/Shift}{/Control}");
    expect(window.location.pathname).toBe("/today");
  });
});
