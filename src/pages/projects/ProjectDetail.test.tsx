import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { MilestoneRecord } from "../../lib/schemas/workspace";
import { ids, project, snapshot } from "../../test/fixtures";
import { fakeServer, json, renderInWorkspace } from "../../test/render";
import ProjectDetail from "./ProjectDetail";

afterEach(() => vi.unstubAllGlobals());

const milestone = (over: Partial<MilestoneRecord> & Pick<MilestoneRecord, "id" | "title">): MilestoneRecord => ({
  project_id: ids.atlas,
  client_id: ids.client,
  amount: 250_000,
  ready: false,
  invoice_id: null,
  ...over,
});

describe("the project's agreement", () => {
  it("locks an invoiced milestone, and marks another ready with a key", async () => {
    const server = fakeServer({ "PATCH /api/v1/milestones/m2": () => json(200, { ok: true }) });
    const data = snapshot({
      projects: [project({ id: ids.atlas, name: "Atlas", model: "fixed", fee: 500_000 })],
      milestones: [milestone({ id: "m1", title: "Design", ready: true, invoice_id: "inv-1" }), milestone({ id: "m2", title: "Launch" })],
    });
    renderInWorkspace(<ProjectDetail id={ids.atlas} />, data);
    expect(screen.getByLabelText("Design · $2,500.00")).toBeDisabled();
    expect(screen.getAllByRole("button", { name: "Divide into milestones" })).toHaveLength(1);
    expect(screen.queryByRole("button", { name: "New hours bucket" })).toBeNull();
    await userEvent.click(screen.getByLabelText("Launch · $2,500.00"));
    await vi.waitFor(() => expect(server.calls).toHaveLength(1));
    expect(server.calls[0]?.body).toEqual({ ready: true });
    expect(server.calls[0]?.headers["Idempotency-Key"]).toMatch(/^[0-9a-f-]{36}$/);
  });

  it.each([
    ["prepaid", "New hours bucket", "A new bank of hours"],
    ["support", "New schedule", "Set a support schedule"],
  ] as const)("a %s project offers %s", async (model, button, title) => {
    fakeServer({});
    renderInWorkspace(<ProjectDetail id={ids.atlas} />, snapshot({ projects: [project({ id: ids.atlas, name: "Atlas", model })] }));
    await userEvent.click(screen.getByRole("button", { name: button }));
    expect(screen.getByRole("heading", { name: title })).toBeInTheDocument();
  });
});
