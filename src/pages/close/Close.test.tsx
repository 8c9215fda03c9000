import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deviceTimeZone } from "../../lib/format";
import { entry, snapshot } from "../../test/fixtures";
import { envelope, fakeServer, json, renderInWorkspace } from "../../test/render";
import Close from "./Close";
import { closePeriod } from "./close-period";

afterEach(() => vi.unstubAllGlobals());

describe("Friday Close", () => {
  it("resumes the saved close of this month, and moves only once a save succeeds", async () => {
    const period = closePeriod(deviceTimeZone());
    const data = snapshot({ closes: [{ starts_on: period.from, ends_on: period.to, step: 2, notes: "Chase Atlas" }] });
    let saves = 0;
    const server = fakeServer({
      "GET /api/v1/snapshot": () => json(200, data),
      "PUT /api/v1/close": () => (++saves === 1 ? envelope(422, "VALIDATION", "Notes are too long.") : json(200, { ok: true })),
    });
    renderInWorkspace(<Close />, data);
    expect(await screen.findByText("STEP 3 OF 4")).toBeInTheDocument();
    expect(screen.getByLabelText("A note for when you return")).toHaveValue("Chase Atlas");

    await userEvent.click(screen.getByRole("button", { name: "Continue" }));
    expect(await screen.findByText("Notes are too long.")).toBeInTheDocument();
    expect(screen.getByText("STEP 3 OF 4")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "Continue" }));
    expect(await screen.findByText("STEP 4 OF 4")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Save this close" }));
    await vi.waitFor(() => expect(saves).toBe(3));
    expect(screen.getByText("STEP 4 OF 4")).toBeInTheDocument();
    expect(await screen.findByRole("status")).toHaveTextContent("This close is saved.");
    const puts = server.calls.filter((call) => call.method === "PUT");
    expect(puts.map((call) => call.body)).toEqual([
      { ...period, step: 3, notes: "Chase Atlas" },
      { ...period, step: 3, notes: "Chase Atlas" },
      { ...period, step: 3, notes: "Chase Atlas" },
    ]);
  });

  it("starts at the first step when this period has no saved close", async () => {
    const data = snapshot({ closes: [{ starts_on: "2001-01-01", ends_on: "2001-02-01", step: 3, notes: "Old" }] });
    const server = fakeServer({ "GET /api/v1/snapshot": () => json(200, data) });
    renderInWorkspace(<Close />, data);
    expect(await screen.findByText("STEP 1 OF 4")).toBeInTheDocument();
    // The period's own work is read for the whole period.
    const period = closePeriod(deviceTimeZone());
    expect(server.calls[0]?.path).toBe(`/api/v1/snapshot?from=${period.from}&to=${period.to}`);
    expect(screen.getByLabelText("A note for when you return")).toHaveValue("");
  });

  it("leaves Check the work unticked while work waits for review, and asks before writing time off", async () => {
    const period = closePeriod(deviceTimeZone());
    const day = `${period.from}T15:00:00Z`;
    const data = snapshot({
      closes: [{ starts_on: period.from, ends_on: period.to, step: 1, notes: "" }],
      entries: [
        entry({ id: "e1", started_at: day, reviewed: false }),
        entry({ id: "e2", started_at: day, reviewed: true, treatment: "overage", actual_seconds: 3720, covered_seconds: 3600, version: 5 }),
      ],
    });
    const server = fakeServer({
      "GET /api/v1/snapshot": () => json(200, data),
      "GET /api/v1/billing/sources": () => json(200, []),
      "PATCH /api/v1/entries/e2": () => json(200, { ok: true }),
    });
    renderInWorkspace(<Close />, data);
    expect(await screen.findByText("STEP 2 OF 4")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /Check the work/ })).toHaveTextContent("01");

    expect(screen.getByText("2 min uncovered · 1.0h already covered")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Write off" }));
    const confirm = screen.getByRole("dialog", { name: "Write off 2 min of Atlas redesign?" });
    expect(server.calls.filter((call) => call.method === "PATCH")).toEqual([]);
    await userEvent.click(within(confirm).getByRole("button", { name: "Write off" }));
    await vi.waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(server.calls.filter((call) => call.method === "PATCH").map((call) => call.body)).toEqual([
      { version: 5, overageDecision: "write_off" },
    ]);
  });
});
