import type {
  ClientRecord,
  EntryRecord,
  InvoiceSummary,
  Metrics,
  ProjectRecord,
  Timer,
  WorkspaceSnapshot,
} from "../lib/schemas/workspace";

export const ids = {
  workspace: "0b7c9f10-1111-4aaa-8bbb-000000000001",
  atlas: "0b7c9f10-2222-4aaa-8bbb-000000000002",
  harbor: "0b7c9f10-3333-4aaa-8bbb-000000000003",
  archived: "0b7c9f10-4444-4aaa-8bbb-000000000004",
  timer: "0b7c9f10-5555-4aaa-8bbb-000000000005",
  task: "0b7c9f10-6666-4aaa-8bbb-000000000006",
  client: "0b7c9f10-9999-4aaa-8bbb-000000000009",
};

export function project(overrides: Partial<ProjectRecord> & Pick<ProjectRecord, "id" | "name">): ProjectRecord {
  return {
    description: "",
    client_id: "c1",
    client_name: "Northwind",
    status: "active",
    model: "hourly",
    rate: 15000,
    fee: 0,
    color: "#b6ac86",
    estimate_seconds: null,
    actual_seconds: 0,
    billable_seconds: 0,
    realized_rate: null,
    target_rate: null,
    cost_rate: null,
    cash: null,
    contribution: null,
    contribution_margin: null,
    eligible_value: 0,
    underquote: 0,
    ...overrides,
  };
}

export function client(overrides: Partial<ClientRecord> & Pick<ClientRecord, "id" | "name">): ClientRecord {
  return {
    email: "billing@client.example",
    address: "",
    color: "#9fab9a",
    default_rate: null,
    payment_terms: 14,
    archived_at: null,
    project_count: 1,
    outstanding: 0,
    ...overrides,
  };
}

export function entry(overrides: Partial<EntryRecord> & Pick<EntryRecord, "id">): EntryRecord {
  return {
    version: 1,
    project_id: ids.atlas,
    project_name: "Atlas redesign",
    client_name: "Northwind",
    color: "#b6ac86",
    description: "Navigation polish",
    started_at: "2026-03-02T15:00:00Z",
    ended_at: "2026-03-02T16:30:00Z",
    actual_seconds: 5400,
    billed_seconds: 5400,
    covered_seconds: 0,
    rate: 15000,
    treatment: "hourly",
    billable: true,
    reviewed: false,
    overlap: false,
    invoice_id: null,
    ...overrides,
  };
}

export function invoice(overrides: Partial<InvoiceSummary> & Pick<InvoiceSummary, "id">): InvoiceSummary {
  return {
    number: null,
    revision: 1,
    client_id: "c1",
    client_name: "Northwind",
    issuance_state: "local",
    approval_state: "draft",
    collection_state: "unpaid",
    due_at: null,
    created_at: "2026-03-01T10:00:00Z",
    total: 1000,
    ...overrides,
  };
}

export function metrics(overrides: Partial<Metrics> = {}): Metrics {
  return {
    from: "2026-03-02",
    to: "2026-03-03",
    actual_seconds: 0,
    billable_seconds: 0,
    eligible_value: 0,
    outstanding: 0,
    cash: 0,
    issued_value: 0,
    refunds: 0,
    fees: 0,
    utilization: null,
    capacity_utilization: null,
    daily: [],
    ...overrides,
  };
}

export function timer(overrides: Partial<Timer> = {}): Timer {
  return {
    id: ids.timer,
    project_id: ids.atlas,
    project_name: "Atlas redesign",
    client_name: "Northwind",
    state: "running",
    started_at: "2026-03-02T15:00:00Z",
    segment_started_at: "2026-03-02T15:00:00Z",
    accumulated_seconds: 0,
    version: 4,
    description: "Navigation polish",
    billable: true,
    ...overrides,
  };
}

export function snapshot(overrides: Partial<WorkspaceSnapshot> = {}): WorkspaceSnapshot {
  return {
    mode: "demo",
    serverTime: "2026-03-02T16:00:00Z",
    user: { name: "Avery Lane" },
    workspace: {
      id: ids.workspace,
      name: "Lane Studio",
      timezone: "America/Chicago",
      week_start: 1,
      default_rate: 15000,
      target_rate: null,
      cost_rate: null,
      capacity_seconds: 36000 * 4,
      payment_terms: 14,
      rounding_minutes: 0,
      ai_enabled: false,
      digest_enabled: false,
      business_email: "avery@lane.example",
      business_address: "",
    },
    account: {},
    timer: null,
    metrics: metrics(),
    clients: [],
    projects: [
      project({ id: ids.atlas, name: "Atlas redesign" }),
      project({ id: ids.harbor, name: "Harbor API", client_name: "Bluebird" }),
      project({ id: ids.archived, name: "Old site", status: "archived" }),
    ],
    tasks: [{ id: ids.task, project_id: ids.harbor, title: "Webhooks", completed_at: null }],
    entries: [],
    milestones: [],
    buckets: [],
    periods: [],
    agreements: [],
    invoices: [],
    suggestions: [],
    notifications: [],
    repositories: [],
    closes: [],
    operations: [],
    ...overrides,
  };
}
