import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import Settings from "./Settings";
import { DeveloperTab } from "./DeveloperTab";
import { settingsBody, formFromWorkspace } from "./BusinessTab";
import { MANUAL_TIME_DRAFT_KEY } from "../../lib/session";
import { invoice, snapshot } from "../../test/fixtures";
import { envelope, fakeServer, json, renderInWorkspace } from "../../test/render";

afterEach(() => vi.unstubAllGlobals());

describe("the business details form", () => {
  const form = formFromWorkspace(snapshot().workspace);

  it("offers every day the server accepts as the week's start, and shows the workspace's own", () => {
    const data = snapshot();
    renderInWorkspace(<Settings />, { ...data, workspace: { ...data.workspace, week_start: 3 } });
    const select = screen.getByLabelText("Week starts on");
    expect(select).toHaveDisplayValue("Wednesday");
    expect(within(select).getAllByRole("option")).toHaveLength(7);
  });

  it("reads the workspace into dollars and hours", () => {
    expect(form).toMatchObject({ defaultRate: "150.00", targetRate: "", capacityHours: "40", weekStart: "1" });
  });

  it("sends cents, seconds, numbers, booleans and nulls for blanks", () => {
    const body = settingsBody({
      ...form,
      defaultRate: "175.5",
      costRate: "60",
      targetRate: "",
      capacityHours: "32.5",
      roundingMinutes: "15",
      weekStart: "0",
      digestEnabled: true,
    });
    expect(body).toMatchObject({
      defaultRate: 17550,
      costRate: 6000,
      targetRate: null,
      capacitySeconds: 117000,
      roundingMinutes: 15,
      weekStart: 0,
      paymentTerms: 14,
      aiEnabled: false,
      digestEnabled: true,
      currency: "USD",
    });
  });

  it.each([
    [{ defaultRate: "12." }, "Enter a dollar amount with up to two decimal places."],
    [{ capacityHours: "200" }, "Enter a weekly capacity from 1 to 168 hours."],
    [{ paymentTerms: "400" }, "Enter payment terms from 0 to 365 days."],
    [{ timezone: "Mars/Olympus" }, "Choose a valid IANA time zone"],
  ])("refuses %j with a clear message", (change, message) => {
    expect(() => settingsBody({ ...form, ...change })).toThrow(message);
  });

  it("saves through PUT with a fresh key and keeps the input after a refusal", async () => {
    let refuse = true;
    const server = fakeServer({
      "PUT /api/v1/settings": () => (refuse ? envelope(422, "VALIDATION", "Business email is taken.") : json(200, {})),
    });
    renderInWorkspace(<Settings />, snapshot());
    const name = screen.getByLabelText("Business name");
    await userEvent.clear(name);
    await userEvent.type(name, "Lane & Co");
    await userEvent.click(screen.getByRole("button", { name: "Save settings" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Business email is taken.");
    expect(name).toHaveValue("Lane & Co");
    refuse = false;
    await userEvent.click(screen.getByRole("button", { name: "Save settings" }));
    expect(await screen.findByText("Settings saved")).toBeInTheDocument();
    const [first, second] = server.calls.filter((call) => call.method === "PUT");
    expect(second?.body).toMatchObject({ name: "Lane & Co", defaultRate: 15000 });
    expect(first?.headers["Idempotency-Key"]).not.toBe(second?.headers["Idempotency-Key"]);
  });
});

describe("the settings tabs", () => {
  it("reads devices only on the developer tab and revokes one", async () => {
    const devices = [
      { id: "d1", name: "My desktop", scopes: ["read", "timers"], expires_at: "2026-04-01T12:00:00Z", revoked_at: null },
      { id: "d2", name: "My Git CLI", scopes: ["read"], expires_at: "2026-04-01T12:00:00Z", revoked_at: "2026-03-01T00:00:00Z" },
    ];
    const server = fakeServer({
      "GET /api/v1/devices": () => json(200, devices),
      "DELETE /api/v1/devices/d1": () => json(200, {}),
    });
    renderInWorkspace(<Settings />, snapshot());
    expect(server.calls.some((call) => call.path === "/api/v1/devices")).toBe(false);
    await userEvent.click(screen.getByRole("tab", { name: "Developer tools" }));
    const desktopRow = (await screen.findByText("My desktop")).closest("li")!;
    expect(desktopRow).toHaveTextContent("read · timers");
    expect(desktopRow).toHaveTextContent("Expires Apr 1");
    expect(within(screen.getByText("My Git CLI").closest("li")!).getByRole("button", { name: "Revoke" })).toBeDisabled();
    await userEvent.click(within(desktopRow).getByRole("button", { name: "Revoke" }));
    const revoke = server.calls.find((call) => call.method === "DELETE");
    expect(revoke?.path).toBe("/api/v1/devices/d1");
    expect(revoke?.headers["Idempotency-Key"]).toBeTruthy();
  });

  it("lists an overpaid invoice in the payment health list", async () => {
    fakeServer({ "GET /api/v1/operations": () => json(200, { delivery: [], webhooks: [] }) });
    const invoices = [
      invoice({ id: "i1", number: "INV-0003", client_name: "Ledger & Co", collection_state: "needs_refund" }),
      invoice({ id: "i2", number: "INV-0004", collection_state: "paid" }),
    ];
    renderInWorkspace(<Settings />, snapshot({ invoices }));
    await userEvent.click(screen.getByRole("tab", { name: "Payment setup" }));
    const row = (await screen.findByText("Overpayment · INV-0003")).closest("li")!;
    expect(row).toHaveTextContent("Needs refund");
    expect(row).toHaveTextContent("Ledger & Co");
    expect(screen.queryByText("Overpayment · INV-0004")).toBeNull();
  });

  it("retries a failed delivery once per click and shows the row's new outcome", async () => {
    const row = { id: "m1", kind: "digest", state: "failed", error_code: "MAIL_FAILED" as string | null, created_at: "2026-03-01T09:00:00Z" };
    const state = { delivery: [row] };
    const server = fakeServer({
      "GET /api/v1/operations": () => json(200, { delivery: state.delivery, webhooks: [] }),
      "POST /api/v1/delivery/m1/retry": () => {
        state.delivery = [{ ...row, state: "sent", error_code: null }];
        return json(200, state.delivery[0]);
      },
    });
    renderInWorkspace(<Settings />, snapshot());
    await userEvent.click(screen.getByRole("tab", { name: "Payment setup" }));
    const failed = (await screen.findByText("MAIL_FAILED")).closest("li")!;
    await userEvent.click(within(failed).getByRole("button", { name: "Retry delivery" }));
    await vi.waitFor(() => expect(screen.queryByRole("button", { name: "Retry delivery" })).not.toBeInTheDocument());
    expect(screen.queryByText("MAIL_FAILED")).not.toBeInTheDocument();
    const retries = server.calls.filter((call) => call.path === "/api/v1/delivery/m1/retry");
    expect(retries).toHaveLength(1);
    expect(retries[0]?.headers["Idempotency-Key"]).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("revoking all sessions signs this device out and resets", async () => {
    window.sessionStorage.setItem(MANUAL_TIME_DRAFT_KEY, "{}");
    const server = fakeServer({
      "POST /api/v1/sessions/revoke": () => json(200, {}),
      "POST /api/sign-out": () => envelope(401, "UNAUTHORIZED", "Signed out."),
    });
    const reset = vi.fn(async () => {});
    renderInWorkspace(<Settings />, snapshot(), reset);
    await userEvent.click(screen.getByRole("tab", { name: "Data & exports" }));
    await userEvent.click(screen.getByRole("button", { name: "Revoke all sessions" }));
    await vi.waitFor(() => expect(reset).toHaveBeenCalled());
    expect(server.calls.filter((call) => call.method === "POST").map((call) => call.path)).toEqual([
      "/api/v1/sessions/revoke",
      "/api/sign-out",
    ]);
    expect(window.sessionStorage.getItem(MANUAL_TIME_DRAFT_KEY)).toBeNull();
  });
});

describe("the commit metadata preview", () => {
  it("uploads exactly the object it showed", async () => {
    const preview = {
      identity: "acme/site",
      commits: [{ ref: "abcdef1", occurredAt: "2026-03-01T09:00:00Z", subject: "Fix nav" }],
    };
    const invoke = vi.fn(async (command: string) => (command === "select_repository" ? "acme/site" : preview));
    vi.stubGlobal("__KESTRUM_NATIVE__", { invoke });
    const server = fakeServer({
      "GET /api/v1/devices": () => json(200, []),
      "POST /api/v1/activity": () => json(200, {}),
    });
    renderInWorkspace(<DeveloperTab onError={() => {}} desktop />, snapshot());
    await userEvent.click(screen.getByRole("button", { name: "Select local repository" }));
    expect(await screen.findByText("acme/site")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("checkbox", { name: "Include commit subjects" }));
    await userEvent.click(screen.getByRole("button", { name: "Preview metadata" }));
    const dialog = await screen.findByRole("dialog", { name: "Exactly what will be shared" });
    expect(invoke).toHaveBeenCalledWith("git_preview", expect.objectContaining({ subjects: true, branches: false }));
    expect(within(dialog).getByText(/"subject": "Fix nav"/)).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole("button", { name: "Upload this metadata" }));
    await vi.waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(server.calls.find((call) => call.path === "/api/v1/activity")?.body).toEqual(preview);
  });
});
