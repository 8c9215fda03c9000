import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import Portal from "./Portal";
import { portalReading } from "../../test/invoice-fixtures";
import { envelope, fakeServer, json, renderWithClient } from "../../test/render";
import type { Portal as PortalReading } from "../../lib/schemas/invoices";

afterEach(() => vi.unstubAllGlobals());

const READ = "GET /api/portal/tok-1";

/** A portal whose reading the test changes as the server would. */
function servePortal(initial: PortalReading, routes: Parameters<typeof fakeServer>[0] = {}) {
  const state = { reading: initial };
  const server = fakeServer({ [READ]: () => json(200, state.reading), ...routes });
  return { state, server };
}

describe("the payment portal", () => {
  it("shows the loading line, then only the unavailable message for a dead link", async () => {
    fakeServer({ [READ]: () => envelope(404, "NOT_FOUND", "Invoice link not found") });
    renderWithClient(<Portal token="tok-1" />);
    expect(screen.getByText("Loading your invoice…")).toBeInTheDocument();
    expect(await screen.findByText("This invoice link is unavailable.")).toBeInTheDocument();
    expect(screen.getByText("It may have expired or been revoked. Ask the sender for a new link.")).toBeInTheDocument();
    expect(screen.queryByText("Invoice link not found")).not.toBeInTheDocument();
  });

  it.each([
    ["a link revoked meanwhile shows the unavailable message", () => envelope(404, "NOT_FOUND", "Gone"), true],
    ["a lost connection keeps the invoice on screen", () => Promise.reject(new TypeError("Failed to fetch")), false],
  ])("on refresh, %s", async (_case, failure, gone) => {
    const { server } = servePortal(portalReading());
    const { client } = renderWithClient(<Portal token="tok-1" />);
    await screen.findByText("AMOUNT DUE");
    server.routes[READ] = failure;
    await client.refetchQueries({ queryKey: ["portal", "tok-1"] }).catch(() => undefined);
    await vi.waitFor(() => {
      expect(client.getQueryState(["portal", "tok-1"])?.status).toBe("error");
      expect(screen.queryByText("This invoice link is unavailable.") !== null).toBe(gone);
    });
    expect(screen.queryByText("AMOUNT DUE") !== null).toBe(!gone);
  });

  it("asks for the remainder of a partly paid demo invoice, on the button too", async () => {
    servePortal(portalReading({}, { total: 162_375, paid_amount: 62_375, collection_state: "partial" }));
    renderWithClient(<Portal token="tok-1" />);
    const payment = await screen.findByRole("region", { name: "Payment" });
    expect(within(payment).getByText("$1,000.00")).toBeInTheDocument();
    expect(within(payment).getByText("Northwind · KES-0007")).toBeInTheDocument();
    expect(within(payment).getByRole("button", { name: "Pay $1,000.00 · demo" })).toBeEnabled();
    expect(within(payment).getByText("Demo only. No card details or real payment.")).toBeInTheDocument();
  });

  it("pays in the demo, then confirms the payment with its receipt without a reload", async () => {
    const { state, server } = servePortal(portalReading(), {
      "POST /api/portal/tok-1/demo-pay": () => {
        state.reading = portalReading(
          { payments: [{ id: "9f3a77c1-0000-4000-8000-000000000001", amount: 162_375, received_at: "2026-03-04T18:00:00Z", provider: "demo" }] },
          { collection_state: "paid", paid_amount: 162_375 },
        );
        return json(200, { ok: true });
      },
    });
    renderWithClient(<Portal token="tok-1" />);
    await userEvent.click(await screen.findByRole("button", { name: "Pay $1,623.75 · demo" }));
    expect(await screen.findByText("All paid. Thank you.")).toBeInTheDocument();
    expect(screen.getByText("PAYMENT CONFIRMED")).toBeInTheDocument();
    const pay = server.calls.find((call) => call.path.endsWith("/demo-pay"));
    expect(pay?.body).toEqual({ outcome: "success" });
    expect(pay?.headers["Idempotency-Key"]).toMatch(/^[0-9a-f-]{36}$/);

    const receipts = screen.getByRole("region", { name: "Payment receipts" });
    expect(within(receipts).getByText("$1,623.75 received")).toBeInTheDocument();
    expect(within(receipts).getByText(/· Simulated payment$/)).toBeInTheDocument();
    expect(within(receipts).getByText("Receipt 9F3A77C1")).toBeInTheDocument();
    const print = vi.spyOn(window, "print").mockImplementation(() => {});
    await userEvent.click(within(receipts).getByRole("button", { name: "Print / save PDF" }));
    expect(print).toHaveBeenCalledTimes(1);
  });

  it("simulates a decline and shows the failure and the server's refusal in place", async () => {
    const { state, server } = servePortal(portalReading(), {
      "POST /api/portal/tok-1/demo-pay": () => {
        state.reading = portalReading({}, { collection_state: "failed" });
        return json(200, { ok: true });
      },
    });
    renderWithClient(<Portal token="tok-1" />);
    await userEvent.click(await screen.findByRole("button", { name: "Simulate a declined payment" }));
    expect(await screen.findByText("Payment wasn’t completed. You can try again using the payment button.")).toBeInTheDocument();
    expect(server.calls.find((call) => call.path.endsWith("/demo-pay"))?.body).toEqual({ outcome: "decline" });

    server.routes["POST /api/portal/tok-1/demo-pay"] = () => envelope(409, "NOTHING_DUE", "Nothing is due on this invoice.");
    await userEvent.click(screen.getByRole("button", { name: "Pay $1,623.75 · demo" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Nothing is due on this invoice.");
  });

  it("sends the client to the provider's page for a sandbox invoice, and has no demo buttons", async () => {
    servePortal(portalReading({}, { provider: "stripe_test", provider_url: "https://pay.example/inv" }));
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    renderWithClient(<Portal token="tok-1" />);
    await userEvent.click(await screen.findByRole("button", { name: "Pay securely with Stripe" }));
    expect(open).toHaveBeenCalledWith("https://pay.example/inv", "_blank", "noopener,noreferrer");
    expect(screen.queryByRole("button", { name: /demo/ })).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Simulate a declined payment" })).not.toBeInTheDocument();
  });

  it("says why a sandbox invoice without a payment page cannot be paid yet", async () => {
    servePortal(portalReading({}, { provider: "stripe_test", provider_url: null }));
    renderWithClient(<Portal token="tok-1" />);
    const pay = await screen.findByRole("button", { name: "Pay securely with Stripe" });
    expect(pay).toBeDisabled();
    expect(pay).toHaveAccessibleDescription(/payment page isn’t ready yet/);
  });
});

describe("the card authorisation", () => {
  it("is absent for the demo provider", async () => {
    servePortal(portalReading());
    renderWithClient(<Portal token="tok-1" />);
    await screen.findByText("AMOUNT DUE");
    expect(screen.queryByText("Payment authorization")).not.toBeInTheDocument();
  });

  it("keeps the card button disabled until the consent box is ticked, then opens the provider's setup page", async () => {
    const { server } = servePortal(portalReading({}, { provider: "stripe_test" }), {
      "POST /api/portal/tok-1/setup": () => json(200, { url: "https://pay.example/setup" }),
    });
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    renderWithClient(<Portal token="tok-1" />);
    const save = await screen.findByRole("button", { name: "Save a card securely with Stripe" });
    expect(save).toBeDisabled();
    await userEvent.click(screen.getByLabelText("I authorize these future off-session charges."));
    await userEvent.click(save);
    await vi.waitFor(() => expect(open).toHaveBeenCalledWith("https://pay.example/setup", "_blank", "noopener,noreferrer"));
    expect(server.calls.find((call) => call.path.endsWith("/setup"))?.body).toEqual({ accepted: true });
  });

  it("revokes an authorised card without asking for the box, and shows a refusal in place", async () => {
    const { server } = servePortal(
      portalReading({ savedMethod: { authorized: true, card_suffix: "4242" } }, { provider: "stripe_test" }),
      { "POST /api/portal/tok-1/revoke-consent": () => envelope(503, "PROVIDER_UNAVAILABLE", "The provider is not answering.") },
    );
    renderWithClient(<Portal token="tok-1" />);
    expect(await screen.findByText(/^Card ending 4242\. Authorized for the exact USD total/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Revoke future charges" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("The provider is not answering.");
    expect(server.calls.find((call) => call.path.endsWith("/revoke-consent"))?.body).toEqual({ accepted: false });
  });
});
