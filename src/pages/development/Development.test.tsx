import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LocalSyncBanner } from "../../components/development/LocalSyncBanner";
import type { RepositoryRecord } from "../../lib/schemas/workspace";
import { fakeTracker, localRepository, localSession } from "../../test/fake-tracker";
import { ids, snapshot } from "../../test/fixtures";
import { envelope, fakeServer, json, renderInWorkspace } from "../../test/render";
import Development from "./Development";

afterEach(() => vi.unstubAllGlobals());

const serverRepository = (overrides: Partial<RepositoryRecord> & Pick<RepositoryRecord, "id" | "identity">): RepositoryRecord => ({
  alias: "",
  project_id: null,
  task_id: null,
  billable: true,
  tracking_enabled: false,
  branch_rules: [],
  version: 1,
  ...overrides,
});

const WEB = "0b7c9f10-7777-4aaa-8bbb-000000000007";
const CREATED = "0b7c9f10-8888-4aaa-8bbb-000000000008";

/** The screen in the desktop, with the frame's sync loop beside it. */
function renderDesktop(records: RepositoryRecord[] = []) {
  return renderInWorkspace(
    <>
      <LocalSyncBanner workspaceId={ids.workspace} desktop />
      <Development desktop />
    </>,
    snapshot({ repositories: records }),
  );
}

describe("the Development screen in a browser", () => {
  it("points local tracking to the desktop app and calls no command", async () => {
    const invoke = vi.fn();
    vi.stubGlobal("__KESTRUM_NATIVE__", { invoke });
    fakeServer({ "GET /api/v1/development-sessions": () => json(200, []) });
    renderInWorkspace(<Development desktop={false} />, snapshot());
    const summary = screen.getByRole("region", { name: "Development tracking summary" });
    expect(within(summary).getByText("Connect repositories in the desktop app; review synchronized sessions here.")).toBeVisible();
    expect(screen.getByText(/The web app can review shared sessions and manage mappings\./)).toBeVisible();
    expect(screen.queryByRole("button", { name: "Add repository path" })).toBeNull();
    await screen.findByText("No sessions in this view");
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe("local setup in the desktop", () => {
  it("approves a typed path and connects repositories, reusing a server record with the same identity", async () => {
    const tracker = fakeTracker({
      repositories: [
        localRepository({ id: "r-web", name: "web", identity: "acme/web" }),
        localRepository({ id: "r-new", name: "tools", identity: "local/r-new" }),
      ],
    });
    const server = fakeServer({
      "GET /api/v1/development-sessions": () => json(200, []),
      "GET /api/v1/repositories": () => json(200, []),
      "POST /api/v1/repositories": () => json(201, { id: CREATED }),
    });
    renderDesktop([serverRepository({ id: WEB, identity: "acme/web" })]);
    const user = userEvent.setup();

    await user.type(await screen.findByLabelText("Repository path (manual)"), "/src/tools");
    await user.click(screen.getByRole("button", { name: "Add repository path" }));
    await waitFor(() =>
      expect(tracker.calls).toContainEqual({
        command: "tracking_discover",
        args: { workspaceId: ids.workspace, workspace: false, manualPath: "/src/tools" },
      }),
    );
    // Unconnected repositories offer to connect and nothing to finish.
    expect(screen.queryByRole("button", { name: "Finish current session for review" })).toBeNull();

    await user.click(screen.getByRole("button", { name: "Connect web" }));
    await waitFor(() =>
      expect(tracker.calls).toContainEqual({
        command: "tracking_configure",
        args: { repositoryId: "r-web", serverId: WEB, mode: "manual" },
      }),
    );
    expect(server.calls.filter((c) => c.method === "POST")).toEqual([]);

    await user.click(screen.getByRole("button", { name: "Connect tools" }));
    await waitFor(() =>
      expect(tracker.calls).toContainEqual({
        command: "tracking_configure",
        args: { repositoryId: "r-new", serverId: CREATED, mode: "manual" },
      }),
    );
    const created = server.calls.find((c) => c.method === "POST");
    expect(created?.body).toEqual({ projectId: null, identity: "local/r-new", alias: "tools" });
    expect(created?.headers["Idempotency-Key"]).toMatch(/^[0-9a-f-]{36}$/);
    expect(await screen.findAllByRole("button", { name: "Finish current session for review" })).toHaveLength(2);
  });

  it("rounds thresholds typed as fractions of a minute to whole seconds", async () => {
    const tracker = fakeTracker();
    fakeServer({ "GET /api/v1/development-sessions": () => json(200, []), "GET /api/v1/repositories": () => json(200, []) });
    renderDesktop();
    const user = userEvent.setup();
    await user.click(await screen.findByText("Session thresholds"));
    expect(screen.getByLabelText("Idle threshold (minutes)")).toHaveValue(10);
    for (const [label, minutes] of [
      ["Idle threshold (minutes)", "12.5"],
      ["Merge gap (minutes)", "1.33"],
      ["Minimum suggestion (minutes)", "0"],
    ] as const) {
      await user.clear(screen.getByLabelText(label));
      await user.type(screen.getByLabelText(label), minutes);
    }
    await user.click(screen.getByRole("button", { name: "Save thresholds" }));
    await waitFor(() =>
      expect(tracker.calls).toContainEqual({
        command: "tracking_settings",
        args: { settings: { idleSeconds: 750, mergeSeconds: 80, minimumSeconds: 0 } },
      }),
    );
  });

  it("sends a short session by hand, which the loop leaves on the device", async () => {
    const tracker = fakeTracker({
      repositories: [localRepository({ id: "r-web", name: "web", serverId: WEB, mode: "assisted" })],
      sessions: [localSession({ id: "0b7c9f10-9999-4aaa-8bbb-000000000009", repositoryId: "r-web", inferredSeconds: 120 })],
    });
    const server = fakeServer({
      "GET /api/v1/development-sessions": () => json(200, []),
      "GET /api/v1/repositories": () => json(200, [serverRepository({ id: WEB, identity: "acme/web", tracking_enabled: true })]),
      "POST /api/v1/development-sessions": () => json(201, { id: "s" }),
    });
    renderDesktop([serverRepository({ id: WEB, identity: "acme/web", tracking_enabled: true })]);
    const user = userEvent.setup();
    const send = await screen.findByRole("button", { name: "Review short or uncertain session" });
    expect(screen.getByText("web · feature/totals · 0.0h inferred")).toBeVisible();
    // The loop has run its pass and kept the two-minute session (minimum five).
    expect(server.calls.some((c) => c.method === "POST")).toBe(false);
    await user.click(send);
    await waitFor(() => expect(tracker.state.sessions).toEqual([]));
    const post = server.calls.find((c) => c.method === "POST");
    expect(post?.headers["Idempotency-Key"]).toBe("0b7c9f10-9999-4aaa-8bbb-000000000009");
    expect(screen.queryByRole("button", { name: "Review short or uncertain session" })).toBeNull();
  });

  it("says in the banner when a pass could not deliver, and keeps the session", async () => {
    const tracker = fakeTracker({
      repositories: [localRepository({ id: "r-web", name: "web", serverId: WEB, mode: "assisted" })],
      sessions: [localSession({ id: "0b7c9f10-9999-4aaa-8bbb-000000000009", repositoryId: "r-web" })],
    });
    fakeServer({
      "GET /api/v1/development-sessions": () => json(200, []),
      "GET /api/v1/repositories": () => json(200, [serverRepository({ id: WEB, identity: "acme/web", tracking_enabled: true })]),
      "POST /api/v1/development-sessions": () => envelope(404, "NOT_FOUND", "This repository was not found. Link it again."),
    });
    renderDesktop([serverRepository({ id: WEB, identity: "acme/web", tracking_enabled: true })]);
    expect(await screen.findByRole("status")).toHaveTextContent(
      "Local tracking or synchronization needs attention: This repository was not found. Link it again. Unsynchronized activity stays on this device.",
    );
    expect(tracker.state.sessions).toHaveLength(1);
  });
});

describe("repository settings", () => {
  it("saves the mapping, then observes the device in the chosen mode", async () => {
    const tracker = fakeTracker({ repositories: [localRepository({ id: "r-web", name: "web", serverId: WEB })] });
    const server = fakeServer({
      "GET /api/v1/development-sessions": () => json(200, []),
      "GET /api/v1/repositories": () => json(200, []),
      [`PATCH /api/v1/repositories/${WEB}`]: () => json(200, { ok: true }),
    });
    renderDesktop([serverRepository({ id: WEB, identity: "acme/web", alias: "Web", version: 4 })]);
    const user = userEvent.setup();
    await user.click(await screen.findByText("Web · manual"));
    await user.selectOptions(screen.getByLabelText("Project / client"), "Bluebird / Harbor API");
    await user.selectOptions(screen.getByLabelText("Task (optional)"), "Webhooks");
    await user.click(screen.getByRole("button", { name: "Add branch rule" }));
    await user.type(screen.getByLabelText("Branch pattern 1"), "client-b/*");
    await user.click(screen.getByLabelText("Enable repository tracking and share session summaries with my Kestrum workspace"));
    await user.selectOptions(screen.getByLabelText("Tracking mode"), "automatic");
    await user.click(screen.getByRole("button", { name: "Save repository settings" }));
    await waitFor(() =>
      expect(tracker.calls).toContainEqual({
        command: "tracking_configure",
        args: { repositoryId: "r-web", serverId: WEB, mode: "automatic" },
      }),
    );
    const patch = server.calls.find((c) => c.method === "PATCH");
    expect(patch?.body).toEqual({
      projectId: ids.harbor,
      taskId: ids.task,
      billable: true,
      trackingEnabled: true,
      rules: [{ pattern: "client-b/*", projectId: null, taskId: null, billable: false }],
      version: 4,
    });
    expect(patch?.headers["Idempotency-Key"]).toBeUndefined();
  });
});
