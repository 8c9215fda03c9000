import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import Invoice from "./Invoice";
import { snapshot } from "../../test/fixtures";
import { invoiceDetail } from "../../test/invoice-fixtures";
import { envelope, fakeServer, json, renderInWorkspace } from "../../test/render";
import type { InvoiceDetail } from "../../lib/schemas/invoices";

afterEach(() => vi.unstubAllGlobals());

const READ = "GET /api/v1/invoices/inv-1";
const APPROVE = "POST /api/v1/invoices/inv-1/approve";

function openInvoice(detail: InvoiceDetail, routes: Parameters<typeof fakeServer>[0] = {}, mode = "demo") {
  const state = { detail };
  const server = fakeServer({ [READ]: () => json(200, state.detail), ...routes });
  const rendered = renderInWorkspace(<Invoice id="inv-1" />, snapshot({ mode }));
  return { state, server, ...rendered };
}

const buttonNames = (container: HTMLElement) => within(container).queryAllByRole("button").map((button) => button.textContent);

describe("the invoice's money actions by state", () => {
  it.each<[string, Parameters<typeof invoiceDetail>, string, string[], string[]]>([
    ["a local draft", [{}, { issuance_state: "local", approval_state: "draft", number: null }], "demo", ["Edit draft", "Download PDF", "Review & approve"], ["Mark ready for review", "Simulate client card consent"]],
    ["an issued demo invoice", [{ profile: { card_suffix: "4242", consent: true } }, {}], "demo", ["Download PDF", "Review & approve", "Client link"], ["Record external payment"]],
    ["a queued invoice", [{}, { issuance_state: "queued" }], "demo", ["Download PDF"], ["Simulate client card consent"]],
    ["a paid invoice", [{}, { collection_state: "paid", paid_amount: 162_375 }], "demo", ["Download PDF", "Client link"], ["Simulate client card consent"]],
    ["an overpaid invoice", [{}, { collection_state: "needs_refund", paid_amount: 324_750 }], "demo", ["Download PDF", "Client link"], ["Simulate client card consent"]],
    ["a void invoice", [{}, { issuance_state: "void" }], "demo", [], ["Simulate client card consent"]],
    ["an issued sandbox invoice", [{}, { provider: "stripe_test" }], "sandbox", ["Download PDF", "Client link"], ["Reconcile provider"]],
    ["an issued invoice without charge consent", [{ profile: { card_suffix: "4242", consent: false } }, {}], "demo", ["Download PDF", "Client link"], ["Record external payment"]],
    ["a draft marked ready for review", [{}, { issuance_state: "local", approval_state: "review", number: null }], "demo", ["Edit draft", "Download PDF", "Review & approve"], ["Simulate client card consent"]],
  ])("%s offers its own actions", async (_case, detail, mode, heading, side) => {
    openInvoice(invoiceDetail(...detail), {}, mode);
    await screen.findByText("The state of the kes");
    expect(buttonNames(document.querySelector<HTMLElement>(".page-heading")!)).toEqual(heading);
    const panel = screen.getByRole("region", { name: "The state of the kes" });
    expect(buttonNames(panel)).toEqual(side);
  });

  it("an overpaid invoice says how much needs a refund", async () => {
    openInvoice(invoiceDetail({}, { collection_state: "needs_refund", paid_amount: 324_750 }));
    const panel = await screen.findByRole("region", { name: "The state of the kes" });
    expect(within(panel).getByText("Payment confirmed")).toBeInTheDocument();
    expect(within(panel).getByRole("status")).toHaveTextContent("Needs refund$1,623.75 more than the total was collected.");
  });

  it.each<[string, InvoiceDetail["operations"], string[]]>([
    ["nothing waiting", [{ state: "failed" }], []],
    ["a queued operation", [{ state: "queued" }], ["Your approved operation is queued for the worker. Payment will only appear after confirmation."]],
    [
      "an ambiguous operation beside a processing one",
      [{ state: "processing" }, { state: "reconcile" }],
      [
        "Your approved operation is queued for the worker. Payment will only appear after confirmation.",
        "The provider response is ambiguous. This operation must be reconciled; a new charge is blocked.",
      ],
    ],
  ])("notices: %s", async (_case, operations, notices) => {
    openInvoice(invoiceDetail({ operations }));
    await screen.findByText("The state of the kes");
    expect(Array.from(document.querySelectorAll(".invoice-notices .notice"), (notice) => notice.textContent)).toEqual(notices);
  });
});

describe("the approval dialog", () => {
  it.each<[string, Parameters<typeof invoiceDetail>, string, boolean, string]>([
    ["a draft is issued", [{}, { issuance_state: "local" }], "Approve & issue invoice", true, "Requires a saved method and explicit client consent."],
    [
      "an issued invoice is charged to the consented card",
      [{ profile: { card_suffix: "4242", consent: true } }, {}],
      "Approve & charge $1,623.75",
      true,
      "Card ending 4242. Charge the exact approved amount.",
    ],
    [
      "a card without consent cannot be charged",
      [{ profile: { card_suffix: "4242", consent: false } }, { issuance_state: "local" }],
      "Approve & issue invoice",
      true,
      "Requires a saved method and explicit client consent.",
    ],
  ])("%s", async (_case, detail, confirm, enabled, chargeText) => {
    openInvoice(invoiceDetail(...detail));
    await userEvent.click(await screen.findByRole("button", { name: "Review & approve" }));
    const dialog = screen.getByRole("dialog", { name: "Close this kes with confidence" });
    expect(within(dialog).getByText("USD · KES-0007 · revision 3")).toBeInTheDocument();
    expect(within(dialog).getByText(chargeText)).toBeInTheDocument();
    expect(within(dialog).getByText("This is a simulated financial action. No real card will be charged.")).toBeInTheDocument();
    const button = within(dialog).getByRole("button", { name: confirm });
    expect(button.hasAttribute("disabled")).toBe(!enabled);
    const radios = within(dialog).getAllByRole("radio");
    expect(radios.at(-1)?.hasAttribute("disabled")).toBe(chargeText.startsWith("Requires"));
  });

  it("sends the revision, action and total shown, keeps its key across an unknown outcome and a reopened dialog, and renews it after a refusal", async () => {
    const answers = [
      () => envelope(502, "INTERNAL", "The workspace had a problem."),
      () => envelope(409, "STALE_REVISION", "This invoice changed since you opened it."),
      () => json(200, { ok: true }),
    ];
    const { server } = openInvoice(invoiceDetail({}, { issuance_state: "local" }), { [APPROVE]: () => answers.shift()!() });
    const approveOnce = async () => {
      await userEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Approve & issue invoice" }));
    };
    await userEvent.click(await screen.findByRole("button", { name: "Review & approve" }));
    await approveOnce();
    expect(await within(screen.getByRole("dialog")).findByRole("alert")).toHaveTextContent("The workspace had a problem.");
    await userEvent.click(screen.getByRole("button", { name: "Keep reviewing" }));
    await userEvent.click(screen.getByRole("button", { name: "Review & approve" }));
    await approveOnce();
    expect(await within(screen.getByRole("dialog")).findByRole("alert")).toHaveTextContent("This invoice changed since you opened it.");
    await approveOnce();
    await vi.waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());

    const approvals = server.calls.filter((call) => call.path.endsWith("/approve"));
    expect(approvals.map((call) => call.body)).toEqual(Array(3).fill({ revision: 3, action: "send", confirmedTotal: 162_375 }));
    const keys = approvals.map((call) => call.headers["Idempotency-Key"]);
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[1]);
  });
});

describe("the external payment", () => {
  it("asks for a reference of three characters, keeps it through the 4-second refresh, then records it", async () => {
    const { state, server, client } = openInvoice(invoiceDetail(), {
      "POST /api/v1/invoices/inv-1/external-payment": () => json(200, { ok: true }),
    });
    await userEvent.click(await screen.findByRole("button", { name: "Record external payment" }));
    const dialog = screen.getByRole("dialog", { name: "Record a full external payment" });
    const reference = within(dialog).getByLabelText("Payment reference");
    expect(reference).toHaveAttribute("placeholder", "Bank transfer reference");
    await userEvent.type(reference, "ab ");
    await userEvent.click(within(dialog).getByRole("button", { name: "Confirm payment already received" }));
    expect(server.calls.some((call) => call.path.endsWith("/external-payment"))).toBe(false);

    await userEvent.type(reference, "c-991");
    state.detail = invoiceDetail({ timeline: [{ action: "invoice.viewed", created_at: "2026-03-04T10:00:00Z" }] });
    await client.refetchQueries({ queryKey: ["invoice", "inv-1"] });
    await screen.findByText("invoice viewed");
    expect(within(screen.getByRole("dialog")).getByLabelText("Payment reference")).toHaveValue("ab c-991");

    await userEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Confirm payment already received" }));
    await vi.waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(server.calls.find((call) => call.path.endsWith("/external-payment"))?.body).toEqual({ reference: "ab c-991" });
  });
});

describe("the client link", () => {
  it("makes a new link and offers to copy or open it", async () => {
    const url = "http://127.0.0.1:3001/pay/tok-abc";
    openInvoice(invoiceDetail(), { "POST /api/v1/invoices/inv-1/access": () => json(200, { url }) });
    const writeText = vi.fn(async () => {});
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    await userEvent.click(await screen.findByRole("button", { name: "Client link" }));
    const dialog = await screen.findByRole("dialog", { name: "A focused client view" });
    expect(within(dialog).getByLabelText("Private invoice link")).toHaveValue(url);
    await userEvent.click(within(dialog).getByRole("button", { name: "Copy link" }));
    expect(writeText).toHaveBeenCalledWith(url);
    expect(within(dialog).getByRole("status")).toHaveTextContent("Link copied.");
    await userEvent.click(within(dialog).getByRole("button", { name: "Open client view" }));
    expect(open).toHaveBeenCalledWith(url, "_blank", "noopener,noreferrer");
  });

  it("shows a failed reconcile above the invoice", async () => {
    openInvoice(invoiceDetail({}, { provider: "stripe_test" }), {
      "POST /api/v1/invoices/inv-1/reconcile": () => envelope(502, "PROVIDER_UNAVAILABLE", "The provider is not answering."),
    }, "sandbox");
    await userEvent.click(await screen.findByRole("button", { name: "Reconcile provider" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("The provider is not answering.");
  });
});
