import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { Tabs } from "./Tabs";

const TABS = [
  { id: "all", label: "All work" },
  { id: "review", label: "Needs review" },
  { id: "billed", label: "Billed" },
] as const;

function Strip() {
  const [tab, setTab] = useState<(typeof TABS)[number]["id"]>("all");
  return (
    <Tabs label="Time filters" tabs={TABS} selected={tab} onSelect={setTab}>
      <p>Showing {tab}</p>
    </Tabs>
  );
}

describe("Tabs", () => {
  it("labels the panel with the selected tab and keeps only that tab in the Tab order", async () => {
    render(<Strip />);
    expect(screen.getByRole("tabpanel", { name: "All work" })).toHaveTextContent("Showing all");
    await userEvent.tab();
    expect(screen.getByRole("tab", { name: "All work" })).toHaveFocus();
    expect(screen.getByRole("tab", { name: "Needs review" })).toHaveAttribute("tabindex", "-1");
  });

  it.each([
    ["{ArrowRight}", "Needs review"],
    ["{ArrowLeft}", "Billed"],
    ["{End}", "Billed"],
    ["{ArrowRight}{ArrowRight}{ArrowRight}", "All work"],
    ["{ArrowRight}{Home}", "All work"],
  ])("%s moves to and selects %s", async (keys, name) => {
    render(<Strip />);
    await userEvent.tab();
    await userEvent.keyboard(keys);
    const tab = screen.getByRole("tab", { name });
    expect(tab).toHaveFocus();
    expect(tab).toHaveAttribute("aria-selected", "true");
    expect(screen.getByRole("tabpanel", { name })).toBeInTheDocument();
  });
});
