import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { BillableSource } from "../../lib/schemas/billing";
import { ids, snapshot } from "../../test/fixtures";
import { envelope, fakeServer, json, renderInWorkspace } from "../../test/render";
import { DraftBuilder } from "./DraftBuilder";

afterEach(() => vi.unstubAllGlobals());

const source = (id: string, kind: BillableSource["kind"], amount: number): BillableSource => ({
  id,
  kind,
  client_id: ids.client,
  project_id: ids.atlas,
  project_name: "Atlas",
  title: `Source ${id}`,
  amount,
});
const sources = [source("t1", "time", 9_997), source("m1", "milestone", 50_000), source("t2", "time", 3)];

describe("the draft builder", () => {
  it("keeps one key across a retry, posts the chosen sources by kind and opens the new draft", async () => {
    let attempts = 0;
    const server = fakeServer({
      "POST /api/v1/invoices": () => (++attempts === 1 ? envelope(500, "INTERNAL", "Try again.") : json(201, { id: "inv-9" })),
    });
    const onClose = vi.fn();
    renderInWorkspace(<DraftBuilder clientId={ids.client} clientName="Northwind" sources={sources} onClose={onClose} />, snapshot());
    expect(screen.getByRole("heading", { name: "Draft for Northwind" })).toBeInTheDocument();
    expect(screen.getByLabelText("Select eligible work")).toBeChecked();
    await userEvent.click(screen.getByLabelText(/Source t2/));
    expect(screen.getByLabelText("Select eligible work")).not.toBeChecked();
    expect(screen.getByText("$599.97")).toBeInTheDocument();
    await userEvent.selectOptions(screen.getByLabelText("Group invoice lines"), "date");
    await userEvent.click(screen.getByRole("button", { name: "Create draft" }));
    await screen.findByText("Try again.");
    await userEvent.click(screen.getByRole("button", { name: "Create draft" }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(window.location.pathname).toBe("/invoice/inv-9");
    const [first, second] = server.calls;
    expect(second?.headers["Idempotency-Key"]).toBe(first?.headers["Idempotency-Key"]);
    expect(second?.body).toEqual({
      clientId: ids.client,
      groupBy: "date",
      timeEntryIds: ["t1"],
      milestoneIds: ["m1"],
      bucketIds: [],
      periodIds: [],
    });
  });

  it("cannot create a draft from nothing", async () => {
    renderInWorkspace(<DraftBuilder clientId={ids.client} clientName="Northwind" sources={sources} onClose={() => {}} />, snapshot());
    await userEvent.click(screen.getByLabelText("Select eligible work"));
    expect(screen.getByRole("button", { name: "Create draft" })).toBeDisabled();
    expect(screen.getByText("$0.00")).toBeInTheDocument();
  });
});
