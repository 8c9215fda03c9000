import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { NETWORK_MESSAGE } from "./lib/request-error";
import { invoice, snapshot, timer } from "./test/fixtures";
import { envelope, fakeServer, json, renderWithClient } from "./test/render";

const config = { appUrl: "http://localhost:1420", googleEnabled: false, demoEnabled: true };

// The fixtures' workspace keeps Chicago's calendar; at a moment when the device
// (UTC) and Chicago share a date, the period asked for never moves once the
// workspace's zone is known, whatever the hour the tests run.
const SAME_DAY_EVERYWHERE = new Date("2026-03-02T18:00:00Z");

function visit(path: string) {
  window.history.pushState({}, "", path);
}

beforeEach(() => {
  vi.setSystemTime(SAME_DAY_EVERYWHERE);
  visit("/today");
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the session gate", () => {
  it("shows the opening screen until the first snapshot arrives", async () => {
    let answer: (response: Response) => void = () => {};
    fakeServer({ "GET /api/v1/snapshot": () => new Promise<Response>((resolve) => (answer = resolve)) });
    renderWithClient(<App />);
    expect(await screen.findByText("Opening your workspace…")).toBeInTheDocument();
    await act(async () => answer(json(200, snapshot())));
    expect(await screen.findByRole("navigation", { name: "Workspace" })).toBeInTheDocument();
  });

  it("asks a signed-out browser to sign in, without a token field, and the demo opens the workspace", async () => {
    let signedIn = false;
    const server = fakeServer({
      "GET /api/v1/snapshot": () =>
        signedIn ? json(200, snapshot()) : envelope(401, "UNAUTHORIZED", "Sign in to continue."),
      "GET /api/config": () => json(200, config),
      "POST /api/demo/sign-in": () => {
        signedIn = true;
        return json(200, { ok: true });
      },
    });
    renderWithClient(<App />);
    expect(await screen.findByLabelText("Your email")).toBeInTheDocument();
    expect(screen.queryByLabelText("Desktop connection token")).not.toBeInTheDocument();
    // Signed out is an answer, not an outage: no retry.
    expect(server.calls.filter((call) => call.path.startsWith("/api/v1/snapshot"))).toHaveLength(1);

    await userEvent.click(await screen.findByRole("button", { name: "Explore the demo workspace" }));
    expect(await screen.findByText("DEMO WORKSPACE")).toBeInTheDocument();
    const demo = server.calls.find((call) => call.path === "/api/demo/sign-in");
    expect(demo?.body).toEqual({});
    expect(demo?.headers["Idempotency-Key"]).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("shows onboarding when the workspace is not set up yet", async () => {
    fakeServer({ "GET /api/v1/snapshot": () => envelope(403, "ONBOARDING_REQUIRED", "Set up your workspace.") });
    renderWithClient(<App />);
    expect(await screen.findByText("MAKE YOURSELF AT HOME")).toBeInTheDocument();
    expect(screen.getByLabelText("Default hourly rate · USD")).toHaveValue("150.00");
  });

  it("creates the workspace from onboarding, then opens Today", async () => {
    visit("/settings");
    let onboarded = false;
    const server = fakeServer({
      "GET /api/v1/snapshot": () =>
        onboarded ? json(200, snapshot()) : envelope(403, "ONBOARDING_REQUIRED", "Set up your workspace."),
      "POST /api/onboard": () => {
        onboarded = true;
        return json(200, {});
      },
    });
    renderWithClient(<App />);
    await userEvent.type(await screen.findByLabelText("Business / studio name"), "Lane Studio");
    await userEvent.type(screen.getByLabelText("Invoice contact email"), "avery@lane.example");
    const rate = screen.getByLabelText("Default hourly rate · USD");
    await userEvent.clear(rate);
    await userEvent.type(rate, "12.");
    await userEvent.click(screen.getByRole("button", { name: "Create my workspace" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Enter a dollar amount with up to two decimal places.");
    await userEvent.type(rate, "5");
    await userEvent.click(screen.getByRole("button", { name: "Create my workspace" }));
    expect(await screen.findByText("DEMO WORKSPACE")).toBeInTheDocument();
    expect(window.location.pathname).toBe("/today");
    const sent = server.calls.find((call) => call.path === "/api/onboard");
    expect(sent?.body).toMatchObject({ name: "Lane Studio", businessEmail: "avery@lane.example", defaultRate: 1250 });
    expect(sent?.body).toHaveProperty("timezone");
  });

  it("retries an outage once, then offers to reconnect", async () => {
    let up = false;
    const server = fakeServer({
      "GET /api/v1/snapshot": () => (up ? json(200, snapshot()) : new Response("<html>502</html>", { status: 502 })),
    });
    renderWithClient(<App />);
    expect(await screen.findByText("Let’s reconnect.")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent(NETWORK_MESSAGE);
    expect(server.calls).toHaveLength(2);
    up = true;
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("DEMO WORKSPACE")).toBeInTheDocument();
  });

  it("names the data of a snapshot this version cannot read instead of showing a blank window", async () => {
    let readable = false;
    const unreadable = { ...snapshot(), entries: [{ id: "e1", treatment: "billable" }] };
    fakeServer({ "GET /api/v1/snapshot": () => json(200, readable ? snapshot() : unreadable) });
    const { client } = renderWithClient(<App />);
    const message = "The workspace sent time entries in a form this version cannot read.";
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(screen.getByRole("button", { name: "Try again" })).toBeInTheDocument();
    readable = true;
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("Lane Studio")).toBeInTheDocument();
    // Once shown, later unreadable snapshots keep the last records on screen and say why.
    readable = false;
    await act(() => client.refetchQueries().catch(() => undefined));
    const banner = await screen.findByText("Showing the last confirmed records. Reconnect before making changes.");
    expect(banner.closest("[role=alert]")).toHaveTextContent(message);
    expect(screen.getByText("Lane Studio")).toBeInTheDocument();
  });

  it("keeps the last data and warns when a refresh fails", async () => {
    let up = true;
    fakeServer({
      "GET /api/v1/snapshot": () => (up ? json(200, snapshot()) : envelope(500, "INTERNAL", "Something broke.")),
    });
    const { client } = renderWithClient(<App />);
    expect(await screen.findByText("Lane Studio")).toBeInTheDocument();
    up = false;
    await act(() => client.refetchQueries().catch(() => undefined));
    const banner = await screen.findByText("Showing the last confirmed records. Reconnect before making changes.");
    expect(banner.closest("[role=alert]")).toHaveTextContent("Something broke.");
    expect(screen.getByText("Lane Studio")).toBeInTheDocument();
    expect(screen.getByText("Connection interrupted")).toBeInTheDocument();
    up = true;
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.queryByText("Connection interrupted")).not.toBeInTheDocument());
  });

  it("loads a new snapshot when the report period changes, showing the opening screen meanwhile", async () => {
    // A Wednesday that is not the first of its month, so week and month differ.
    vi.useFakeTimers({ toFake: ["Date"], now: new Date("2026-03-04T18:00:00Z") });
    let answer: (response: Response) => void = () => {};
    const server = fakeServer({ "GET /api/v1/snapshot": () => json(200, snapshot()) });
    renderWithClient(<App />);
    const period = await screen.findByRole("combobox", { name: "Report period" });
    server.routes["GET /api/v1/snapshot"] = () => new Promise<Response>((resolve) => (answer = resolve));
    await userEvent.selectOptions(period, "month");
    expect(await screen.findByText("Opening your workspace…")).toBeInTheDocument();
    await act(async () => answer(json(200, snapshot())));
    await screen.findByText("Lane Studio");
    const periods = server.calls
      .filter((call) => call.path.startsWith("/api/v1/snapshot"))
      .map((call) => new URL(call.path, "http://x").searchParams.get("from"));
    expect(periods).toEqual(["2026-03-02", "2026-03-01"]);
    vi.useRealTimers();
  });

  it("opens the payment portal without loading the workspace", async () => {
    visit("/pay/tok-123");
    const server = fakeServer({ "GET /api/portal/tok-123": () => envelope(404, "NOT_FOUND", "Unknown link") });
    renderWithClient(<App />);
    expect(await screen.findByText("This invoice link is unavailable.")).toBeInTheDocument();
    expect(new Set(server.calls.map((call) => call.path))).toEqual(new Set(["/api/portal/tok-123"]));
  });

  it("shows only the timer card on /timer", async () => {
    visit("/timer");
    fakeServer({ "GET /api/v1/snapshot": () => json(200, snapshot({ timer: timer() })) });
    renderWithClient(<App />);
    const card = await screen.findByRole("region", { name: "Work timer" });
    expect(within(card).getByText("ON THE CLOCK")).toBeInTheDocument();
    expect(screen.getByText("Server-synced · close this window without stopping your timer.")).toBeInTheDocument();
    expect(screen.queryByRole("navigation", { name: "Workspace" })).not.toBeInTheDocument();
  });
});

describe("the frame", () => {
  it("marks Billing for invoices and counts local drafts", async () => {
    visit("/invoice/abc");
    fakeServer({
      "GET /api/v1/snapshot": () => json(200, snapshot({ invoices: [invoice({ id: "i1" }), invoice({ id: "i2", issuance_state: "issued" })] })),
    });
    renderWithClient(<App />);
    const nav = await screen.findByRole("navigation", { name: "Workspace" });
    const billing = within(nav).getByRole("link", { name: /Billing/ });
    expect(billing).toHaveAttribute("aria-current", "page");
    expect(within(billing).getByText("1")).toBeInTheDocument();
    expect(screen.getByText("Workspace").closest(".breadcrumb")).toHaveTextContent("Workspace/Invoice");
  });

  it("has no Billing count when no invoice is a local draft", async () => {
    fakeServer({ "GET /api/v1/snapshot": () => json(200, snapshot()) });
    renderWithClient(<App />);
    const nav = await screen.findByRole("navigation", { name: "Workspace" });
    expect(within(nav).getByRole("link", { name: "Billing" })).toBeInTheDocument();
  });

  it("moves between screens through the sidebar without reloading", async () => {
    fakeServer({ "GET /api/v1/snapshot": () => json(200, snapshot()) });
    renderWithClient(<App />);
    const nav = await screen.findByRole("navigation", { name: "Workspace" });
    await userEvent.click(within(nav).getByRole("link", { name: "Reports" }));
    expect(window.location.pathname).toBe("/reports");
    expect(await screen.findByRole("heading", { name: "The honest numbers." })).toBeInTheDocument();
  });
});
