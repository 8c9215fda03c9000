import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { client, metrics, snapshot } from "../../test/fixtures";
import { fakeServer, json, renderInWorkspace } from "../../test/render";
import Today from "./Today";

afterEach(() => vi.unstubAllGlobals());

const notifications = [1, 2, 3, 4].map((n) => ({
  id: `n${n}`,
  kind: n === 1 ? "warning" : "reminder",
  title: `Notice ${n}`,
  detail: `Detail ${n}`,
  target: "time",
}));

describe("Today", () => {
  it("welcomes a new workspace and says there is no time yet", () => {
    fakeServer({ "GET /api/v1/development-sessions": () => json(200, []) });
    renderInWorkspace(<Today />, snapshot());
    expect(screen.getByText("Your next good working relationship starts here.")).toBeInTheDocument();
    expect(screen.getByText("No time yet")).toBeInTheDocument();
    expect(screen.getByText("Nothing needs your attention. A good place to be.")).toBeInTheDocument();
    expect(screen.getByText("A clean slate")).toBeInTheDocument();
  });

  it("shows the period's figures and snoozes one of the first three notices", async () => {
    const server = fakeServer({
      "GET /api/v1/development-sessions": () => json(200, []),
      "POST /api/v1/notifications/n2/snooze": () => json(200, { ok: true }),
    });
    const data = snapshot({
      clients: [client({ id: "c1", name: "Northwind" })],
      metrics: metrics({ actual_seconds: 36_000, billable_seconds: 27_000, eligible_value: 405_000, utilization: 0.75 }),
      notifications,
    });
    renderInWorkspace(<Today />, data);
    const tracked = screen.getByRole("button", { name: /TIME TRACKED/ });
    expect(tracked).toHaveTextContent("10.0h");
    expect(tracked).toHaveTextContent("7.5h billable · this period");
    expect(screen.getByRole("button", { name: /READY TO BILL/ })).toHaveTextContent("$4,050");
    expect(screen.getByText("75% billable")).toBeInTheDocument();
    expect(screen.queryByText("Your next good working relationship starts here.")).not.toBeInTheDocument();
    const attention = screen.getByRole("region", { name: "A little attention" });
    expect(within(attention).getAllByRole("link").map((link) => link.textContent)).toEqual(["Notice 1", "Notice 2", "Notice 3"]);
    await userEvent.click(within(attention).getAllByRole("button", { name: "Later, please" })[1]!);
    await vi.waitFor(() => expect(server.calls.some((call) => call.path.endsWith("/n2/snooze"))).toBe(true));
    const snooze = server.calls.find((call) => call.path.endsWith("/n2/snooze"));
    expect(snooze?.headers["Idempotency-Key"]).toBeTruthy();
  });
});
