// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readReply } from "../reply";
import { snapshotReply, timerReplySchema } from "./workspace";

const uuid = "8d4a7b1e-2f3c-4d5e-9a6b-7c8d9e0f1a2b";

const timer = {
  id: uuid,
  project_id: uuid,
  task_id: null,
  project_name: "Atlas",
  client_name: "Northwind",
  state: "running",
  started_at: "2026-03-01T09:00:00Z",
  segment_started_at: "2026-03-01T09:00:00Z",
  accumulated_seconds: 0,
  version: 1,
  description: "",
  billable: true,
};

/** A snapshot as the workspace server writes it, fields it adds included. */
function serverSnapshot() {
  return {
    mode: "demo",
    serverTime: "2026-03-02T16:00:00Z",
    user: { name: "Avery Lane" },
    workspace: {
      id: "w1",
      name: "Lane Studio",
      timezone: "America/Chicago",
      week_start: 1,
      default_rate: 15000,
      target_rate: 18000,
      cost_rate: null,
      capacity_seconds: 144000,
      payment_terms: 14,
      rounding_minutes: 6,
      ai_enabled: false,
      digest_enabled: true,
      business_email: "avery@lane.example",
      business_address: "1 Main St",
    },
    account: {},
    timer: { ...timer },
    metrics: {
      from: "2026-03-02",
      to: "2026-03-09",
      actual_seconds: 5400,
      billable_seconds: 3600,
      eligible_value: 15000,
      outstanding: 0,
      cash: 0,
      issued_value: 0,
      refunds: 0,
      fees: 0,
      utilization: 0.25,
      capacity_utilization: null,
      daily: [{ date: "2026-03-02", billable: 3600, nonbillable: 1800 }],
    },
    clients: [
      {
        id: "c1",
        name: "Northwind",
        email: "ap@northwind.example",
        address: "",
        color: "#9fab9a",
        default_rate: null,
        payment_terms: 30,
        archived_at: null,
        project_count: 2,
        outstanding: 0,
      },
    ],
    projects: [
      {
        id: "p1",
        name: "Atlas",
        description: "",
        client_id: "c1",
        client_name: "Northwind",
        status: "active",
        model: "fixed",
        rate: null,
        fee: 500000,
        color: "#b6ac86",
        estimate_seconds: 72000,
        actual_seconds: 108000,
        billable_seconds: 108000,
        realized_rate: null,
        target_rate: 18000,
        cost_rate: null,
        cash: null,
        contribution: null,
        contribution_margin: null,
        eligible_value: 0,
        underquote: 40000,
      },
    ],
    tasks: [{ id: "t1", project_id: "p1", title: "Navigation", completed_at: null }],
    entries: [
      {
        id: "e1",
        version: 2,
        project_id: "p1",
        task_id: "t1",
        project_name: "Atlas",
        client_name: "Northwind",
        color: "#b6ac86",
        description: "Navigation polish",
        started_at: "2026-03-02T09:00:00Z",
        ended_at: "2026-03-02T10:30:00Z",
        actual_seconds: 5400,
        billed_seconds: 5400,
        covered_seconds: 0,
        rate: 15000,
        treatment: "overage",
        billable: true,
        reviewed: true,
        overlap: false,
        invoice_id: null,
      },
    ],
    milestones: [
      { id: "m1", project_id: "p1", client_id: "c1", title: "Launch", amount: 250000, ready: true, invoice_id: null },
    ],
    buckets: [
      {
        id: "b1",
        project_id: "p1",
        project_name: "Atlas",
        client_name: "Northwind",
        name: "Spring hours",
        purchased_seconds: 72000,
        balance: 36000,
        price: 300000,
        expires_at: null,
        activated_at: "2026-03-01T00:00:00Z",
        invoice_id: "i1",
      },
    ],
    periods: [
      {
        id: "r1",
        project_name: "Atlas",
        client_id: "c1",
        starts_on: "2026-03-01",
        ends_on: "2026-03-31",
        fee: 120000,
        invoice_id: null,
      },
    ],
    agreements: [
      {
        id: "a1",
        project_name: "Atlas",
        fee: 120000,
        frequency: "monthly",
        timezone: "America/Chicago",
        next_dates: ["2026-04-01", "2026-05-01"],
        next_terms: { effective_on: "2026-05-01", fee: 150000 },
        end_date: null,
        status: "active",
      },
    ],
    invoices: [
      {
        id: "i1",
        number: "KES-0001",
        revision: 3,
        client_id: "c1",
        client_name: "Northwind",
        issuance_state: "issued",
        approval_state: "approved",
        collection_state: "authentication_required",
        due_at: "2026-03-15T12:00:00Z",
        created_at: "2026-03-01T10:00:00Z",
        total: 300000,
      },
    ],
    suggestions: [{ id: "s1", status: "pending", subject: null, commit_ref: "abcdef1", reason: "Linked repository" }],
    notifications: [{ id: "n1", kind: "warning", title: "Overlap", detail: "Two entries overlap.", target: "time" }],
    repositories: [
      {
        id: "g1",
        identity: "acme/site",
        alias: "",
        project_id: "p1",
        task_id: null,
        billable: true,
        tracking_enabled: true,
        branch_rules: [{ pattern: "release/*", projectId: null, taskId: null, billable: false }],
        version: 1,
      },
    ],
    closes: [{ starts_on: "2026-03-02", ends_on: "2026-03-09", step: 2, notes: "" }],
    operations: [{ id: "o1", state: "reconcile", error_code: "card_declined" }],
  };
}

type Snapshot = ReturnType<typeof serverSnapshot>;

describe("the workspace snapshot", () => {
  it("reads what the server writes, money as whole cents", () => {
    const snapshot = readReply(snapshotReply, serverSnapshot());
    expect(snapshot.projects[0]?.underquote).toBe(40000);
    expect(snapshot.entries[0]).not.toHaveProperty("task_id");
    expect(snapshot.timer).toHaveProperty("task_id", null);
  });

  it.each<[string, (s: Snapshot) => unknown, string]>([
    ["an underquote as a flag", (s) => ((s.projects[0] as Record<string, unknown>).underquote = true), "projects"],
    ["an underquote in dollars", (s) => (s.projects[0]!.underquote = 400.5), "projects"],
    ["an unknown entry treatment", (s) => (s.entries[0]!.treatment = "billable"), "time entries"],
    ["an unknown collection state", (s) => (s.invoices[0]!.collection_state = "lost"), "invoices"],
    ["an unknown agreement frequency", (s) => (s.agreements[0]!.frequency = "daily"), "recurring agreements"],
    ["a payment operation in no known state", (s) => (s.operations[0]!.state = "done"), "payment operations"],
    ["metrics without cash", (s) => delete (s.metrics as Partial<Snapshot["metrics"]>).cash, "the report figures"],
    ["no payment account", (s) => ((s as Record<string, unknown>).account = null), "the payment account"],
    ["a bucket without its expiry", (s) => delete (s.buckets[0] as Record<string, unknown>).expires_at, "hour buckets"],
    ["a timer in no known state", (s) => (s.timer.state = "stopped"), "the timer"],
    ["no server time", (s) => delete (s as Partial<Snapshot>).serverTime, "your workspace"],
  ])("refuses %s, naming %s", (_case, spoil, named) => {
    const snapshot = serverSnapshot();
    spoil(snapshot);
    expect(() => readReply(snapshotReply, snapshot)).toThrow(
      `The workspace sent ${named} in a form this version cannot read.`,
    );
  });
});

describe("the timer reply", () => {
  it("keeps the timer's extra fields", () => {
    const reply = timerReplySchema.parse({ timer, serverTime: "2026-03-01T09:05:00Z" });
    expect(reply.timer).toHaveProperty("task_id", null);
  });

  it.each([
    [{ timer: null, serverTime: "2026-03-01T09:05:00Z" }, true],
    [{ timer: { ...timer, state: "stopped" }, serverTime: "x" }, false],
    [{ timer: { ...timer, version: "1" }, serverTime: "x" }, false],
    [{ timer }, false],
    [{}, false],
  ])("%j is valid: %s", (reply, valid) => {
    expect(timerReplySchema.safeParse(reply).success).toBe(valid);
  });
});
