import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { entry, snapshot, timer } from "../../test/fixtures";
import { fakeServer, json, renderInWorkspace } from "../../test/render";
import Time from "./Time";

afterEach(() => vi.unstubAllGlobals());

describe("the Time screen", () => {
  it("offers the correction of a running timer", async () => {
    fakeServer({});
    renderInWorkspace(<Time />, snapshot({ timer: timer() }));
    expect(screen.getByText("Atlas redesign has an active timer")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Correct end time" }));
    expect(screen.getByRole("dialog", { name: "Set the actual end time" })).toBeInTheDocument();
  });

  it("splits the entry whose row was chosen, at whole minutes", async () => {
    const server = fakeServer({ "PATCH /api/v1/entries/e2": () => json(200, { ok: true, id: "e9" }) });
    const entries = [
      entry({ id: "e1", description: "Needs review", reviewed: false, started_at: "2026-03-02T17:00:00Z" }),
      entry({
        id: "e2",
        description: "Ten minutes",
        version: 3,
        reviewed: true,
        actual_seconds: 600,
        started_at: "2026-03-02T16:00:00Z",
      }),
    ];
    renderInWorkspace(<Time />, snapshot({ entries }));
    // Only the reviewed entry's row offers it.
    expect(screen.getAllByRole("button", { name: "Split entry" })).toHaveLength(1);
    const row = screen.getByRole("button", { name: "Ten minutes" }).closest("li")!;
    await userEvent.click(within(row).getByRole("button", { name: "Split entry" }));
    const dialog = screen.getByRole("dialog", { name: "Split this entry" });
    const minutes = within(dialog).getByLabelText("Minutes in the first part");
    expect(within(minutes).getAllByRole("option").map((option) => option.textContent)).toEqual(
      ["1", "2", "3", "4", "5", "6", "7", "8", "9"],
    );
    await userEvent.selectOptions(minutes, "4");
    await userEvent.click(within(dialog).getByRole("button", { name: "Split entry" }));
    await vi.waitFor(() => expect(server.calls).toHaveLength(1));
    expect(server.calls[0]?.body).toEqual({ version: 3, splitSeconds: 240 });
    expect(server.calls[0]?.headers["Idempotency-Key"]).toBeTruthy();
  });

  it("marks the described entries of Needs review reviewed through one request, after naming the count", async () => {
    const server = fakeServer({ "POST /api/v1/entries/review": () => json(200, { ok: true, reviewed: 2 }) });
    const entries = [
      entry({ id: "e1", description: "Webhook retries", reviewed: false, version: 4 }),
      entry({ id: "e2", description: "Release notes", reviewed: false, version: 1 }),
      entry({ id: "e3", description: "  ", reviewed: false }),
      entry({ id: "e4", description: "Already done", reviewed: true }),
    ];
    renderInWorkspace(<Time />, snapshot({ entries }));
    expect(screen.queryByRole("button", { name: "Mark all reviewed" })).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole("tab", { name: "Needs review" }));
    await userEvent.click(screen.getByRole("button", { name: "Mark all reviewed" }));
    const dialog = screen.getByRole("dialog", { name: "Mark 2 entries reviewed?" });
    await userEvent.click(within(dialog).getByRole("button", { name: "Mark 2 entries reviewed" }));
    await vi.waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(server.calls.filter((call) => call.method !== "GET")).toEqual([
      expect.objectContaining({
        method: "POST",
        body: { entries: [{ id: "e1", version: 4 }, { id: "e2", version: 1 }] },
      }),
    ]);
  });

  it("filters by tab and search, and says so when nothing is left", async () => {
    const entries = [
      entry({ id: "e1", description: "Webhook retries", project_name: "Harbor API" }),
      entry({ id: "e2", description: "Planning", billable: false, treatment: "nonbillable" }),
    ];
    renderInWorkspace(<Time />, snapshot({ entries }));
    await userEvent.click(screen.getByRole("tab", { name: "Non-billable" }));
    expect(screen.getByRole("button", { name: "Planning" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Webhook retries" })).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole("tab", { name: "All work" }));
    await userEvent.type(screen.getByRole("searchbox", { name: "Search time" }), "harbor");
    expect(screen.getByRole("button", { name: "Webhook retries" })).toBeInTheDocument();
    await userEvent.type(screen.getByRole("searchbox", { name: "Search time" }), " nothing");
    expect(screen.getByText("Nothing in this view")).toBeInTheDocument();
  });
});
