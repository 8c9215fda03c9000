import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { snapshot } from "../../test/fixtures";
import { fakeServer, json, renderInWorkspace } from "../../test/render";
import { AdjustBucketDialog, SplitMilestoneDialog } from "./BillingChangeDialogs";

afterEach(() => vi.unstubAllGlobals());

describe("the billing change dialogs", () => {
  it("removes a quarter hour as −900 seconds with the reason", async () => {
    const server = fakeServer({ "POST /api/v1/buckets/b1/adjust": () => json(200, { ok: true }) });
    const onClose = vi.fn();
    renderInWorkspace(<AdjustBucketDialog bucket={{ id: "b1", balance: 36_000 }} onClose={onClose} />, snapshot());
    expect(screen.getByText(/Current balance: 10.0h\./)).toBeInTheDocument();
    await userEvent.type(screen.getByLabelText("Hours to add or remove"), "-0.25");
    await userEvent.type(screen.getByLabelText("Reason for this adjustment"), "Unused coverage returned");
    await userEvent.click(screen.getByRole("button", { name: "Record adjustment" }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(server.calls[0]?.body).toEqual({ seconds: -900, reason: "Unused coverage returned" });
  });

  it("shows a malformed amount in the dialog and sends nothing", async () => {
    const server = fakeServer({});
    renderInWorkspace(<SplitMilestoneDialog milestone={{ id: "m1", amount: 500_000 }} onClose={() => {}} />, snapshot());
    await userEvent.type(screen.getByLabelText("New milestone name"), "Beta");
    await userEvent.type(screen.getByLabelText("New milestone amount · USD"), "12.345");
    await userEvent.click(screen.getByRole("button", { name: "Create milestone" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Enter a dollar amount with up to two decimal places.");
    expect(server.calls).toHaveLength(0);
  });
});
