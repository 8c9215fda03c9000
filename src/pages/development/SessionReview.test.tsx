import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { localDateTimeInput } from "../../lib/local-time";
import { queryKeys } from "../../lib/query-client";
import type { DevelopmentSessionRecord } from "../../lib/schemas/development";
import { ids, snapshot } from "../../test/fixtures";
import { envelope, fakeServer, json, renderInWorkspace } from "../../test/render";
import { useProjectChoices } from "./ProjectTaskSelects";
import { SessionReview } from "./SessionReview";

afterEach(() => vi.unstubAllGlobals());

const SESSION = "0b7c9f10-aaaa-4aaa-8bbb-00000000000a";
const START = new Date(2026, 2, 2, 9, 0, 0);

function record(overrides: Partial<DevelopmentSessionRecord> = {}): DevelopmentSessionRecord {
  return {
    id: SESSION,
    version: 3,
    status: "suggested",
    repository_id: "repo-1",
    alias: "Web",
    identity: "acme/web",
    branch: "feature/client-a-login_page",
    client_id: "c1",
    client_name: "Northwind",
    project_id: ids.atlas,
    project_name: "Atlas redesign",
    task_id: null,
    billable: true,
    description: "",
    started_at: START.toISOString(),
    ended_at: new Date(START.getTime() + 3_600_000).toISOString(),
    proposed_started_at: null,
    inferred_seconds: 0,
    adjusted_seconds: null,
    confidence: "high",
    reason: "Assigned by the repository's project.",
    evidence: [{ at: START.toISOString(), kind: "file_activity", detail: "File metadata changed; contents were not read." }],
    time_entry_id: null,
    approved_at: null,
    ...overrides,
  };
}

function Review() {
  const data = snapshot();
  return <SessionReview choices={useProjectChoices(data.projects, data.tasks)} />;
}

function renderReview(aiEnabled = false) {
  const base = snapshot();
  return renderInWorkspace(<Review />, { ...base, workspace: { ...base.workspace, ai_enabled: aiEnabled } });
}

const card = () => screen.getByRole("article", { name: "Session Web feature/client-a-login_page" });

const CONFIG = { appUrl: "http://localhost:1420", googleEnabled: false, demoEnabled: true };

describe("the session card", () => {
  it.each([
    ["the server has no AI provider", true, false],
    ["the workspace does not allow AI", false, true],
  ])("offers no AI drafting when %s", async (_case, allowed, available) => {
    const server = fakeServer({
      "GET /api/config": () => json(200, { ...CONFIG, aiAvailable: available }),
      "GET /api/v1/development-sessions": () => json(200, [record({ description: "Saved words" })]),
    });
    renderReview(allowed);
    await screen.findByRole("article", { name: "Session Web feature/client-a-login_page" });
    await vi.waitFor(() => expect(server.calls.some((call) => call.path === "/api/config") || !allowed).toBe(true));
    expect(within(card()).queryByText("Optional AI description")).not.toBeInTheDocument();
    expect(within(card()).queryByRole("button", { name: "Draft with AI" })).not.toBeInTheDocument();
  });

  it("approves the edited interval, asking to acknowledge overlapping time when the server refuses it", async () => {
    let refusals = 0;
    const server = fakeServer({
      "GET /api/v1/development-sessions": () => json(200, [record()]),
      [`POST /api/v1/development-sessions/${SESSION}/approve`]: (init) =>
        JSON.parse(String(init.body)).acknowledgeOverlap
          ? json(200, { ok: true, time_entry_id: "entry-1" })
          : (refusals++, envelope(409, "OVERLAP", "This time overlaps another entry.")),
    });
    renderReview();
    const user = userEvent.setup();
    await screen.findByRole("article", { name: "Session Web feature/client-a-login_page" });
    const approve = within(card()).getByRole("button", { name: "Approve time entry" });
    expect(within(card()).getByText("Duration needed", { exact: false })).toBeVisible();
    expect(approve).toBeDisabled();

    await user.type(within(card()).getByLabelText("Duration in minutes"), "90");
    await user.click(within(card()).getByText("Description options"));
    await user.selectOptions(within(card()).getByLabelText("Description style"), "concise");
    expect(within(card()).getByText("Work on client a login page.")).toBeVisible();
    await user.click(within(card()).getByRole("button", { name: "Use template description" }));
    expect(within(card()).getByLabelText("Invoice-ready description")).toHaveValue("Work on client a login page.");
    expect(within(card()).getByText(/· \$225\.00 estimated \(no minute rounding\)$/)).toBeVisible();

    await user.click(approve);
    expect(await within(card()).findByRole("alert")).toHaveTextContent("This time overlaps another entry.");
    await user.click(within(card()).getByLabelText("I reviewed and want to keep any overlapping time"));
    await user.click(approve);
    await waitFor(() => expect(refusals).toBe(1));
    await waitFor(() => expect(server.calls.filter((c) => c.path.endsWith("/approve"))).toHaveLength(2));
    const [first, second] = server.calls.filter((c) => c.path.endsWith("/approve"));
    expect(second!.body).toEqual({
      version: 3,
      projectId: ids.atlas,
      taskId: null,
      billable: true,
      description: "Work on client a login page.",
      startedAt: START.toISOString(),
      endedAt: new Date(START.getTime() + 90 * 60_000).toISOString(),
      acknowledgeOverlap: true,
    });
    // A refusal is a definitive answer: the next attempt is a new change.
    expect(second!.headers["Idempotency-Key"]).not.toBe(first!.headers["Idempotency-Key"]);
  });

  it("keeps what the user typed when a refresh brings a newer version, and says so", async () => {
    fakeServer({ "GET /api/v1/development-sessions": () => json(200, [record()]) });
    const { client } = renderReview();
    const user = userEvent.setup();
    await screen.findByRole("article", { name: "Session Web feature/client-a-login_page" });
    await user.type(within(card()).getByLabelText("Invoice-ready description"), "Typed here");
    act(() =>
      client.setQueryData(queryKeys.developmentSessions(ids.workspace), [
        record({ version: 4, description: "Changed on another device" }),
      ]),
    );
    expect(await within(card()).findByRole("status")).toHaveTextContent("This session changed while you were editing.");
    expect(within(card()).getByLabelText("Invoice-ready description")).toHaveValue("Typed here");
    await user.click(within(card()).getByRole("button", { name: "Discard my edits" }));
    expect(within(card()).getByLabelText("Invoice-ready description")).toHaveValue("Changed on another device");
  });

  it("follows a refresh while nothing was typed", async () => {
    fakeServer({ "GET /api/v1/development-sessions": () => json(200, [record()]) });
    const { client } = renderReview();
    await screen.findByRole("article", { name: "Session Web feature/client-a-login_page" });
    act(() =>
      client.setQueryData(queryKeys.developmentSessions(ids.workspace), [
        record({ version: 4, description: "Changed on another device", adjusted_seconds: 1800 }),
      ]),
    );
    await waitFor(() =>
      expect(within(card()).getByLabelText("Invoice-ready description")).toHaveValue("Changed on another device"),
    );
    expect(within(card()).getByLabelText("Duration in minutes")).toHaveValue(30);
    expect(within(card()).queryByRole("status")).toBeNull();
  });

  it("drafts with AI only from the saved description, with consent", async () => {
    const server = fakeServer({
      "GET /api/config": () => json(200, { ...CONFIG, aiAvailable: true }),
      "GET /api/v1/development-sessions": () => json(200, [record({ description: "Saved words" })]),
      "POST /api/v1/descriptions": () =>
        json(200, { provider: "template", warnings: [], suggestions: [{ description: "Better words", sourceIds: [], warnings: [] }] }),
    });
    renderReview(true);
    const user = userEvent.setup();
    await screen.findByRole("article", { name: "Session Web feature/client-a-login_page" });
    await user.click(await within(card()).findByText("Optional AI description"));
    const draft = within(card()).getByRole("button", { name: "Draft with AI" });
    expect(draft).toBeDisabled();
    await user.click(within(card()).getByLabelText("Share this saved description with the configured AI provider"));
    expect(draft).toBeEnabled();
    await user.type(within(card()).getByLabelText("Invoice-ready description"), " unsaved");
    expect(draft).toBeDisabled();
    await user.clear(within(card()).getByLabelText("Invoice-ready description"));
    await user.type(within(card()).getByLabelText("Invoice-ready description"), "Saved words");
    await user.click(draft);
    await within(card()).findByText("Deterministic fallback");
    expect(server.calls.find((c) => c.path === "/api/v1/descriptions")?.body).toEqual({
      entryIds: [],
      sessionIds: [SESSION],
      style: "professional",
      useAI: true,
      confirmedSharing: true,
    });
    await user.click(within(card()).getByRole("button", { name: "Use this draft" }));
    expect(within(card()).getByLabelText("Invoice-ready description")).toHaveValue("Better words");
  });

  it("saves a draft with the edited start and duration", async () => {
    const server = fakeServer({
      "GET /api/v1/development-sessions": () => json(200, [record({ inferred_seconds: 2700 })]),
      [`PATCH /api/v1/development-sessions/${SESSION}`]: () => json(200, { ok: true }),
    });
    renderReview();
    const user = userEvent.setup();
    await screen.findByRole("article", { name: "Session Web feature/client-a-login_page" });
    expect(within(card()).getByLabelText("Start (your device time zone)")).toHaveValue(localDateTimeInput(START));
    expect(within(card()).getByLabelText("Duration in minutes")).toHaveValue(45);
    await user.click(within(card()).getByRole("button", { name: "Save draft" }));
    await waitFor(() => expect(server.calls.some((c) => c.method === "PATCH")).toBe(true));
    const patch = server.calls.find((c) => c.method === "PATCH")!;
    expect(patch.body).toEqual({
      action: "edit",
      version: 3,
      startedAt: START.toISOString(),
      durationSeconds: 2700,
      projectId: ids.atlas,
      taskId: null,
      billable: true,
      description: "",
    });
    expect(patch.headers["Idempotency-Key"]).toBeUndefined();
  });
});

describe("the review list", () => {
  it("shows suggestions by default and decided sessions read-only under their status", async () => {
    fakeServer({
      "GET /api/v1/development-sessions": () =>
        json(200, [
          record(),
          record({
            id: "0b7c9f10-bbbb-4aaa-8bbb-00000000000b",
            status: "approved",
            branch: "main",
            description: "Shipped the login page.",
            time_entry_id: "entry-9",
            adjusted_seconds: 5400,
            approved_at: START.toISOString(),
          }),
        ]),
    });
    renderReview();
    const user = userEvent.setup();
    await screen.findByRole("article", { name: "Session Web feature/client-a-login_page" });
    expect(screen.getAllByRole("article")).toHaveLength(1);
    await user.selectOptions(screen.getByLabelText("Approval status"), "approved");
    const approved = screen.getByRole("article", { name: "Session Web main" });
    expect(within(approved).getByText("Shipped the login page.")).toBeVisible();
    expect(within(approved).getByText(/1\.5h approved$/)).toBeVisible();
    expect(within(approved).getByRole("link", { name: "Open approved time entries" })).toHaveAttribute("href", "/time");
    expect(within(approved).queryByLabelText("Duration in minutes")).toBeNull();
    await user.selectOptions(screen.getByLabelText("Approval status"), "discarded");
    expect(await screen.findByText("No sessions in this view")).toBeVisible();
  });
});
