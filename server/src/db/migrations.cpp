/*
 * Keeps the database schema as an ordered list of SQL steps and brings a connected database up to
 * the last of them. The version a database has reached is the highest number in its
 * schema_migrations table. migrate() reads that number, runs the next step and records it in one
 * transaction, and repeats until nothing is left. On PostgreSQL a lock held for the whole run
 * keeps other instances out, and the step text passes through the dialect rewrite first. A
 * database whose version is beyond the list is refused, not changed.
 */
#include "db/migrations.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kes::server::db {
namespace {

// Portable SQL only: TEXT/INTEGER columns, no SQLite-only syntax beyond what
// PostgreSQL also accepts. Times are whole seconds since the epoch (UTC); money
// is integer cents; booleans are 0/1 integers.
constexpr std::string_view kMigration001 = R"sql(
CREATE TABLE workspaces (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  mode TEXT NOT NULL,
  timezone TEXT NOT NULL,
  week_start INTEGER NOT NULL DEFAULT 1,
  currency TEXT NOT NULL DEFAULT 'USD',
  default_rate INTEGER NOT NULL DEFAULT 0,
  cost_rate INTEGER,
  target_rate INTEGER,
  capacity_seconds INTEGER,
  payment_terms INTEGER NOT NULL DEFAULT 14,
  rounding_minutes INTEGER NOT NULL DEFAULT 0,
  ai_enabled INTEGER NOT NULL DEFAULT 0,
  digest_enabled INTEGER NOT NULL DEFAULT 0,
  business_email TEXT NOT NULL DEFAULT '',
  business_address TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);

CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  workspace_id TEXT REFERENCES workspaces(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);

CREATE TABLE credentials (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  device_kind TEXT,
  token_hash TEXT NOT NULL UNIQUE,
  scopes TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked_at INTEGER,
  last_used_at INTEGER
);
CREATE INDEX credentials_user ON credentials(user_id);

CREATE TABLE sign_in_links (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  callback_url TEXT NOT NULL,
  new_user_callback_url TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);

CREATE TABLE deliveries (
  id TEXT PRIMARY KEY,
  workspace_id TEXT REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  recipient TEXT NOT NULL,
  subject TEXT NOT NULL,
  state TEXT NOT NULL,
  error_code TEXT,
  created_at INTEGER NOT NULL
);

CREATE TABLE idempotency_keys (
  scope TEXT NOT NULL,
  idem_key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  state TEXT NOT NULL,
  status INTEGER,
  response TEXT,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (scope, idem_key)
);
CREATE INDEX idempotency_created ON idempotency_keys(created_at);

CREATE TABLE clients (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  address TEXT NOT NULL DEFAULT '',
  currency TEXT NOT NULL DEFAULT 'USD',
  default_rate INTEGER,
  payment_terms INTEGER NOT NULL DEFAULT 14,
  color TEXT NOT NULL,
  archived_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX clients_workspace ON clients(workspace_id);

CREATE TABLE projects (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  client_id TEXT NOT NULL REFERENCES clients(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  model TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active',
  currency TEXT NOT NULL DEFAULT 'USD',
  rate INTEGER,
  fee INTEGER NOT NULL DEFAULT 0,
  estimate_seconds INTEGER,
  cost_rate INTEGER,
  target_rate INTEGER,
  color TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX projects_workspace ON projects(workspace_id);

CREATE TABLE tasks (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  completed_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX tasks_workspace ON tasks(workspace_id);

-- invoice_id stays a plain column until invoices exist; billing adds them.
CREATE TABLE time_entries (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  task_id TEXT REFERENCES tasks(id) ON DELETE SET NULL,
  description TEXT NOT NULL DEFAULT '',
  private_note TEXT NOT NULL DEFAULT '',
  started_at INTEGER NOT NULL,
  ended_at INTEGER NOT NULL,
  billable INTEGER NOT NULL,
  rate INTEGER NOT NULL,
  reviewed INTEGER NOT NULL DEFAULT 0,
  overlap INTEGER NOT NULL DEFAULT 0,
  overage_decision TEXT,
  covered_seconds INTEGER NOT NULL DEFAULT 0,
  invoice_id TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);
CREATE INDEX time_entries_workspace_start ON time_entries(workspace_id, started_at);

CREATE TABLE timers (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL UNIQUE REFERENCES workspaces(id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  task_id TEXT REFERENCES tasks(id) ON DELETE SET NULL,
  description TEXT NOT NULL DEFAULT '',
  billable INTEGER NOT NULL,
  state TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  segment_started_at INTEGER,
  accumulated_seconds INTEGER NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE repositories (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  identity TEXT NOT NULL,
  alias TEXT NOT NULL DEFAULT '',
  project_id TEXT REFERENCES projects(id) ON DELETE SET NULL,
  task_id TEXT REFERENCES tasks(id) ON DELETE SET NULL,
  billable INTEGER NOT NULL DEFAULT 1,
  tracking_enabled INTEGER NOT NULL DEFAULT 1,
  version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  UNIQUE (workspace_id, identity)
);

CREATE TABLE branch_rules (
  id TEXT PRIMARY KEY,
  repository_id TEXT NOT NULL REFERENCES repositories(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  pattern TEXT NOT NULL,
  project_id TEXT REFERENCES projects(id) ON DELETE SET NULL,
  task_id TEXT REFERENCES tasks(id) ON DELETE SET NULL,
  billable INTEGER NOT NULL
);
CREATE INDEX branch_rules_repository ON branch_rules(repository_id);

CREATE TABLE development_sessions (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  local_id TEXT NOT NULL,
  repository_id TEXT NOT NULL REFERENCES repositories(id) ON DELETE CASCADE,
  branch TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'suggested',
  project_id TEXT REFERENCES projects(id) ON DELETE SET NULL,
  task_id TEXT REFERENCES tasks(id) ON DELETE SET NULL,
  billable INTEGER NOT NULL DEFAULT 1,
  description TEXT NOT NULL DEFAULT '',
  started_at INTEGER NOT NULL,
  ended_at INTEGER NOT NULL,
  proposed_started_at INTEGER,
  inferred_seconds INTEGER NOT NULL,
  adjusted_seconds INTEGER,
  merge_seconds INTEGER NOT NULL DEFAULT 300,
  confidence TEXT NOT NULL,
  reason TEXT NOT NULL,
  time_entry_id TEXT REFERENCES time_entries(id) ON DELETE SET NULL,
  approved_at INTEGER,
  history_deleted_at INTEGER,
  version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  UNIQUE (workspace_id, local_id)
);
CREATE INDEX development_sessions_workspace ON development_sessions(workspace_id, started_at);

CREATE TABLE session_evidence (
  session_id TEXT NOT NULL REFERENCES development_sessions(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  at INTEGER NOT NULL,
  kind TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (session_id, position)
);

CREATE TABLE commit_suggestions (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  identity TEXT NOT NULL,
  commit_ref TEXT NOT NULL,
  subject TEXT,
  branch TEXT,
  occurred_at INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  reason TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (workspace_id, identity, commit_ref)
);

CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '',
  target TEXT NOT NULL DEFAULT '',
  snoozed_until INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX notifications_workspace ON notifications(workspace_id);

CREATE TABLE closes (
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  starts_on TEXT NOT NULL,
  ends_on TEXT NOT NULL,
  step INTEGER NOT NULL DEFAULT 0,
  notes TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (workspace_id, starts_on, ends_on)
);
)sql";

// Lifetime totals per project, kept in step by the entry store on every change
// of an entry (and rebuilt when the workspace's rounding changes), so reading
// them does not scan a workspace's whole history. Interval indexes carry both
// ends so overlap and period queries filter inside the index.
constexpr std::string_view kMigration002 = R"sql(
DROP INDEX time_entries_workspace_start;
CREATE INDEX time_entries_workspace_start ON time_entries(workspace_id, started_at, ended_at);
CREATE INDEX time_entries_workspace_end ON time_entries(workspace_id, ended_at, started_at);

-- Lists come in name order straight from the index, without a sort per request.
DROP INDEX clients_workspace;
CREATE INDEX clients_workspace_name ON clients(workspace_id, name, id);
DROP INDEX projects_workspace;
CREATE INDEX projects_workspace_name ON projects(workspace_id, name, id);

CREATE TABLE project_totals (
  project_id TEXT PRIMARY KEY REFERENCES projects(id) ON DELETE CASCADE,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  actual_seconds INTEGER NOT NULL DEFAULT 0,
  billable_seconds INTEGER NOT NULL DEFAULT 0,
  eligible_value INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX project_totals_workspace ON project_totals(workspace_id);

INSERT INTO project_totals (project_id, workspace_id, actual_seconds, billable_seconds, eligible_value)
SELECT t.project_id, t.workspace_id, SUM(t.actual), SUM(CASE WHEN t.counts = 1 THEN t.actual ELSE 0 END),
       SUM(CASE WHEN t.counts = 1 AND t.invoice_id IS NULL AND (t.model = 'hourly' OR t.overage_decision = 'invoice')
                THEN (((t.uncovered + t.step - 1) / t.step) * t.step * t.rate + 1800) / 3600 ELSE 0 END)
FROM (
  SELECT e.project_id, e.workspace_id, e.invoice_id, e.overage_decision, e.rate, p.model,
         e.ended_at - e.started_at AS actual,
         CASE WHEN e.ended_at - e.started_at - e.covered_seconds > 0
              THEN e.ended_at - e.started_at - e.covered_seconds ELSE 0 END AS uncovered,
         CASE WHEN w.rounding_minutes > 0 THEN w.rounding_minutes * 60 ELSE 1 END AS step,
         CASE WHEN e.billable = 1 AND (e.overage_decision IS NULL OR e.overage_decision <> 'write_off')
              THEN 1 ELSE 0 END AS counts
  FROM time_entries e
  JOIN projects p ON p.id = e.project_id
  JOIN workspaces w ON w.id = e.workspace_id
) t
GROUP BY t.project_id, t.workspace_id;
)sql";

// Billing: milestones of fixed-price projects, prepaid hour buckets with their
// append-only ledger, recurring support agreements with the periods they
// generate, and invoices with their lines, sources and timeline. A source
// (entry, milestone, bucket, period) names the live invoice holding it in its
// invoice_id; voiding clears it, while the invoice's own source rows stay as history.
constexpr std::string_view kMigration003 = R"sql(
CREATE TABLE milestones (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  amount INTEGER NOT NULL,
  ready INTEGER NOT NULL DEFAULT 0,
  invoice_id TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX milestones_workspace ON milestones(workspace_id, project_id, created_at);

CREATE TABLE hour_buckets (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  purchased_seconds INTEGER NOT NULL,
  price INTEGER NOT NULL,
  expires_at INTEGER,
  activated_at INTEGER,
  invoice_id TEXT,
  balance INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX hour_buckets_workspace ON hour_buckets(workspace_id, project_id);
CREATE INDEX hour_buckets_expiry ON hour_buckets(expires_at);

-- Append-only: rows are never updated or deleted. time_entry_id stays a plain
-- column so removing an entry leaves its usage and reversal rows in place.
CREATE TABLE bucket_ledger (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  bucket_id TEXT NOT NULL REFERENCES hour_buckets(id) ON DELETE CASCADE,
  sequence INTEGER NOT NULL,
  kind TEXT NOT NULL,
  seconds INTEGER NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  time_entry_id TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (bucket_id, sequence)
);
CREATE INDEX bucket_ledger_entry ON bucket_ledger(time_entry_id);
CREATE INDEX bucket_ledger_workspace ON bucket_ledger(workspace_id);

CREATE TABLE agreements (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  fee INTEGER NOT NULL,
  frequency TEXT NOT NULL,
  anchor TEXT NOT NULL,
  timezone TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active',
  next_index INTEGER NOT NULL DEFAULT 0,
  next_fee INTEGER,
  next_fee_from TEXT,
  end_date TEXT,
  next_due_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX agreements_workspace ON agreements(workspace_id, created_at);
CREATE INDEX agreements_due ON agreements(next_due_at);

CREATE TABLE support_periods (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  agreement_id TEXT NOT NULL REFERENCES agreements(id) ON DELETE CASCADE,
  starts_on TEXT NOT NULL,
  ends_on TEXT NOT NULL,
  fee INTEGER NOT NULL,
  invoice_id TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (agreement_id, starts_on)
);
CREATE INDEX support_periods_workspace ON support_periods(workspace_id, starts_on);

-- number is given at issuance; drafts have none. The snapshots of business and
-- client keep what the invoice was made out to.
CREATE TABLE invoices (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  client_id TEXT NOT NULL REFERENCES clients(id) ON DELETE CASCADE,
  number TEXT,
  revision INTEGER NOT NULL DEFAULT 1,
  issuance_state TEXT NOT NULL DEFAULT 'local',
  approval_state TEXT NOT NULL DEFAULT 'draft',
  collection_state TEXT NOT NULL DEFAULT 'unpaid',
  provider TEXT NOT NULL,
  provider_url TEXT,
  provider_pdf TEXT,
  group_by TEXT NOT NULL,
  memo TEXT NOT NULL DEFAULT '',
  po_reference TEXT NOT NULL DEFAULT '',
  due_at INTEGER NOT NULL,
  subtotal INTEGER NOT NULL,
  discount INTEGER NOT NULL DEFAULT 0,
  tax_bps INTEGER NOT NULL DEFAULT 0,
  tax INTEGER NOT NULL DEFAULT 0,
  total INTEGER NOT NULL,
  paid_amount INTEGER NOT NULL DEFAULT 0,
  business_name TEXT NOT NULL,
  business_email TEXT NOT NULL,
  business_address TEXT NOT NULL,
  client_name TEXT NOT NULL,
  client_email TEXT NOT NULL,
  client_address TEXT NOT NULL,
  approved_revision INTEGER,
  issued_at INTEGER,
  voided_at INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (workspace_id, number)
);
CREATE INDEX invoices_workspace ON invoices(workspace_id, created_at);

CREATE TABLE invoice_lines (
  id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  description TEXT NOT NULL,
  service_start TEXT NOT NULL,
  service_end TEXT,
  source_kind TEXT NOT NULL,
  quantity_seconds INTEGER NOT NULL DEFAULT 0,
  amount INTEGER NOT NULL,
  UNIQUE (invoice_id, position)
);

-- One row per billed source with its figures when drafted: for time the rate
-- snapshot, actual and billed seconds.
CREATE TABLE invoice_sources (
  id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  line_id TEXT NOT NULL REFERENCES invoice_lines(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  kind TEXT NOT NULL,
  time_entry_id TEXT,
  milestone_id TEXT,
  bucket_id TEXT,
  period_id TEXT,
  description TEXT,
  actual_seconds INTEGER,
  billed_seconds INTEGER,
  rate INTEGER,
  amount INTEGER NOT NULL,
  UNIQUE (invoice_id, position)
);

CREATE TABLE invoice_events (
  id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  sequence INTEGER NOT NULL,
  action TEXT NOT NULL,
  revision INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (invoice_id, sequence)
);

-- Unbilled time is found without walking a workspace's invoiced history.
CREATE INDEX time_entries_unbilled ON time_entries(workspace_id, started_at) WHERE invoice_id IS NULL;

-- Fixed-price projects made before milestones existed get theirs for the whole
-- fee (sharing the project's id), so their work can be billed.
INSERT INTO milestones (id, workspace_id, project_id, title, amount, ready, invoice_id, created_at)
SELECT id, workspace_id, id, 'Project fee', fee, 0, NULL, created_at FROM projects WHERE model = 'fixed' AND fee > 0;

-- Uncovered prepaid time without a decision is an overage, not an hourly
-- charge: the stored totals follow the entries' treatment again.
DELETE FROM project_totals;
INSERT INTO project_totals (project_id, workspace_id, actual_seconds, billable_seconds, eligible_value)
SELECT t.project_id, t.workspace_id, SUM(t.actual), SUM(CASE WHEN t.counts = 1 THEN t.actual ELSE 0 END),
       SUM(CASE WHEN t.counts = 1 AND t.invoice_id IS NULL AND t.hourly = 1
                THEN (((t.uncovered + t.step - 1) / t.step) * t.step * t.rate + 1800) / 3600 ELSE 0 END)
FROM (
  SELECT u.*,
         CASE WHEN u.billable = 0 THEN 0
              WHEN u.model = 'prepaid' AND u.uncovered > 0 AND u.overage_decision = 'write_off' THEN 0
              ELSE 1 END AS counts,
         CASE WHEN u.billable = 1 AND (u.model = 'hourly'
                   OR (u.model = 'prepaid' AND u.uncovered > 0 AND u.overage_decision = 'invoice'))
              THEN 1 ELSE 0 END AS hourly
  FROM (
    SELECT e.project_id, e.workspace_id, e.invoice_id, e.overage_decision, e.rate, e.billable, p.model,
           e.ended_at - e.started_at AS actual,
           CASE WHEN e.ended_at - e.started_at - e.covered_seconds > 0
                THEN e.ended_at - e.started_at - e.covered_seconds ELSE 0 END AS uncovered,
           CASE WHEN w.rounding_minutes > 0 THEN w.rounding_minutes * 60 ELSE 1 END AS step
    FROM time_entries e
    JOIN projects p ON p.id = e.project_id
    JOIN workspaces w ON w.id = e.workspace_id
  ) u
) t
GROUP BY t.project_id, t.workspace_id;
)sql";

// Approval onwards: payment operations claimed by the worker through a lease,
// gap-free invoice numbers, payments and their adjustments, saved payment
// methods with consent, client links (only a hash of the token), provider
// accounts and webhook events (each provider event id once).
constexpr std::string_view kMigration004 = R"sql(
CREATE TABLE invoice_counters (
  workspace_id TEXT PRIMARY KEY REFERENCES workspaces(id) ON DELETE CASCADE,
  last_number INTEGER NOT NULL
);

-- kind 'issue' or 'charge'. A worker claims a queued operation (or one whose
-- lease ran out) by writing its own claim_id; only that claim may finish it.
CREATE TABLE payment_operations (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  revision INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  state TEXT NOT NULL,
  error_code TEXT,
  claim_id TEXT,
  lease_until INTEGER,
  attempts INTEGER NOT NULL DEFAULT 0,
  provider_ref TEXT,
  created_at INTEGER NOT NULL,
  finished_at INTEGER
);
CREATE INDEX payment_operations_ready ON payment_operations(state, lease_until, created_at);
CREATE INDEX payment_operations_invoice ON payment_operations(invoice_id, created_at);
CREATE INDEX payment_operations_workspace ON payment_operations(workspace_id, created_at);

CREATE TABLE payments (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  amount INTEGER NOT NULL,
  fee INTEGER NOT NULL DEFAULT 0,
  provider TEXT NOT NULL,
  reference TEXT NOT NULL DEFAULT '',
  provider_ref TEXT,
  received_at INTEGER NOT NULL,
  UNIQUE (provider, provider_ref)
);
CREATE INDEX payments_workspace ON payments(workspace_id, received_at);
CREATE INDEX payments_invoice ON payments(invoice_id, received_at);

-- Refunds, credits and disputes against a payment; amount in cents, positive.
CREATE TABLE payment_adjustments (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  amount INTEGER NOT NULL,
  provider_ref TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (kind, provider_ref)
);
CREATE INDEX payment_adjustments_workspace ON payment_adjustments(workspace_id, created_at);

CREATE TABLE payment_profiles (
  client_id TEXT PRIMARY KEY REFERENCES clients(id) ON DELETE CASCADE,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  card_suffix TEXT NOT NULL,
  consent INTEGER NOT NULL DEFAULT 0,
  terms TEXT NOT NULL DEFAULT '',
  provider_customer TEXT,
  provider_method TEXT,
  updated_at INTEGER NOT NULL
);

-- One live link per invoice: a new link replaces the row.
CREATE TABLE invoice_links (
  invoice_id TEXT PRIMARY KEY REFERENCES invoices(id) ON DELETE CASCADE,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  expires_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);

-- Unknown portal tokens per caller address and minute window.
CREATE TABLE portal_misses (
  address TEXT NOT NULL,
  window_start INTEGER NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY (address, window_start)
);

CREATE TABLE provider_accounts (
  workspace_id TEXT PRIMARY KEY REFERENCES workspaces(id) ON DELETE CASCADE,
  account_id TEXT NOT NULL,
  ready INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL
);

CREATE TABLE webhook_events (
  id TEXT PRIMARY KEY,
  workspace_id TEXT REFERENCES workspaces(id) ON DELETE CASCADE,
  event_type TEXT NOT NULL,
  state TEXT NOT NULL,
  error_code TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX webhook_events_workspace ON webhook_events(workspace_id, created_at);
)sql";

// The finished segments of a paused and resumed timer, so stopping it records
// the intervals really worked instead of one block ending at the stop. A timer
// paused before this existed keeps its banked time as one segment from its start.
constexpr std::string_view kMigration005 = R"sql(
CREATE TABLE timer_segments (
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  timer_id TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  ended_at INTEGER NOT NULL
);
CREATE INDEX timer_segments_workspace ON timer_segments(workspace_id, timer_id, started_at);

INSERT INTO timer_segments (workspace_id, timer_id, started_at, ended_at)
SELECT workspace_id, id, started_at, started_at + accumulated_seconds FROM timers
WHERE state IN ('running', 'paused') AND accumulated_seconds > 0;
)sql";

// Indexes in the order the snapshot lists billing records, ties broken by id,
// so each list is read in order instead of sorted on every request.
constexpr std::string_view kMigration006 = R"sql(
DROP INDEX invoices_workspace;
CREATE INDEX invoices_workspace ON invoices(workspace_id, created_at DESC, id);
CREATE INDEX support_periods_listed ON support_periods(workspace_id, starts_on DESC, id);
CREATE INDEX hour_buckets_listed ON hour_buckets(workspace_id, created_at, id);
DROP INDEX agreements_workspace;
CREATE INDEX agreements_workspace ON agreements(workspace_id, created_at, id);
)sql";

// The snapshot's big lists read from their index alone: each index holds the
// columns its list shows, so no row is looked up in its table.
constexpr std::string_view kMigration007 = R"sql(
DROP INDEX clients_workspace_name;
CREATE INDEX clients_workspace_name ON clients(workspace_id, name, id, email, address, default_rate, payment_terms,
  color, archived_at);
DROP INDEX projects_workspace_name;
CREATE INDEX projects_workspace_name ON projects(workspace_id, name, id, client_id, description, model, status, rate,
  fee, estimate_seconds, cost_rate, target_rate, color);
DROP INDEX project_totals_workspace;
CREATE INDEX project_totals_workspace ON project_totals(workspace_id, project_id, actual_seconds, billable_seconds,
  eligible_value);
DROP INDEX invoices_workspace;
CREATE INDEX invoices_workspace ON invoices(workspace_id, created_at DESC, id, client_id, number, revision,
  issuance_state, approval_state, collection_state, due_at, total, paid_amount, issued_at, client_name);
DROP INDEX support_periods_listed;
CREATE INDEX support_periods_listed ON support_periods(workspace_id, starts_on DESC, id, agreement_id, ends_on, fee,
  invoice_id);
)sql";

// The sign-in a credential stems from: a token minted by another credential
// keeps its parent's, so minting never renews the recent sign-in that money
// movements need. Older credentials stem from their own creation.
constexpr std::string_view kMigration008 = R"sql(
ALTER TABLE credentials ADD COLUMN signed_in_at INTEGER NOT NULL DEFAULT 0;
UPDATE credentials SET signed_in_at = created_at;
)sql";

// An invoice's e-mail knows its invoice, so a retry can send it again and the
// timeline hears how sending went; a workspace's daily digest is claimed per
// local day, so no two servers or restarts send it twice.
constexpr std::string_view kMigration009 = R"sql(
ALTER TABLE deliveries ADD COLUMN invoice_id TEXT REFERENCES invoices(id) ON DELETE CASCADE;
CREATE TABLE digest_days (
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  claimed_at INTEGER NOT NULL,
  PRIMARY KEY (workspace_id, day)
);
)sql";

// Sign-in links and demo workspaces asked for, per caller and second, so that
// every server on the database counts against the same caps; the age indexes
// let each counted attempt sweep what left the window without a table scan.
constexpr std::string_view kMigration010 = R"sql(
CREATE TABLE limited_attempts (
  kind TEXT NOT NULL,
  subject TEXT NOT NULL,
  attempted_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL,
  PRIMARY KEY (kind, subject, attempted_at)
);
CREATE INDEX limited_attempts_age ON limited_attempts(kind, attempted_at);
CREATE INDEX portal_misses_window ON portal_misses(window_start);
)sql";

// A step's place in this list is its version, so new steps go at the end; moving or removing one
// would renumber steps that databases have already recorded. Later steps build on earlier ones:
// the seventh drops indexes made by the second and sixth, and the tenth indexes a table of the
// fourth. Only the number is recorded, so editing an old step changes nothing where it has already
// run. The size must grow with the list: a size larger than the initialisers leaves an empty step
// that would still be recorded as applied.
constexpr std::array<std::string_view, 10> kMigrations = {kMigration001, kMigration002, kMigration003, kMigration004,
                                                          kMigration005, kMigration006, kMigration007, kMigration008,
                                                          kMigration009, kMigration010};

// A session-level advisory lock held while migrating (its key is arbitrary but
// fixed: every instance must ask for the same one).
class MigrationLock {
public:
    // Constructing the object takes the lock and destroying it gives the lock back, so the lock's
    // span is the object's lifetime. If the query throws, construction fails and the destructor
    // does not run, so no unlock is sent for a lock that was not obtained. The lock belongs to the
    // session and not to a transaction: it stays held while migrate() commits one step after
    // another on the same connection, and a rolled back step does not drop it.
    explicit MigrationLock(Connection& conn) : conn_(conn) {
        // pg_advisory_lock waits until the holder lets go, so this call can block for as long as
        // another instance's whole migration takes. PostgreSQL counts repeated locks of one
        // session, so each successful call here needs exactly one unlock.
        conn_.query("SELECT pg_advisory_lock(?)", kLockKey).run();
    }
    // Runs on the normal return of migrate() and also while an exception from a failed step
    // unwinds. The transaction of the current step lives in the loop body and is therefore
    // destroyed before this, so the unlock comes after the step has ended and another instance
    // does not start while this one still has its step open.
    ~MigrationLock() {
        // A destructor must not let an exception out: that would end the process, and during
        // unwinding it would hide the error that made the migration fail. Catching StorageError
        // also covers Conflict and Unavailable, which derive from it, so a connection lost in the
        // middle of a step ends up here as well.
        try {
            conn_.query("SELECT pg_advisory_unlock(?)", kLockKey).run();
        } catch (const StorageError&) {
            // The lock goes with the session.
        }
    }
    // A copy would send a second unlock for a lock taken once. Declaring the copy operations also
    // leaves the class without implicit moves, so the optional in migrate() can only be filled by
    // building the lock in place with emplace.
    MigrationLock(const MigrationLock&) = delete;
    MigrationLock& operator=(const MigrationLock&) = delete;

private:
    // Passed as one 64-bit value, which selects the single-key form of the advisory lock
    // functions. PostgreSQL keeps these keys per database, so instances on different databases do
    // not wait for each other, while other code on the same database that locks this number would.
    // Changing the value would let a server with the new key and one with the old key migrate at
    // the same time.
    static constexpr std::int64_t kLockKey = 0x6b6573'6d696772;  // "kesmigr"
    // Not owned; the connection must outlive the lock. The unlock has to go through the same
    // session that took the lock, since PostgreSQL does not let one session release an advisory
    // lock held by another.
    Connection& conn_;
};

}  // namespace

// Returns the schema version the database ends at, which on every normal return equals the number
// of known steps. An empty database goes through them all: the first pass reads 0 and runs step 1,
// the tenth runs step 10, and the eleventh reads 10 and returns. A database at version 7 runs
// steps 8, 9 and 10 and returns on its fourth pass. Calling it again on a current database runs no
// step. An exception from a step ends the call, with the steps committed before it kept.
int migrate(Connection& conn) {
    // Decides two things below: whether the advisory lock is needed, and which form of the SQL is
    // sent. Both must follow the connection's real engine, because SQLite has no advisory lock
    // functions and PostgreSQL would otherwise store times and sums in 32-bit columns.
    const auto engine = conn.engine();
    // Instances starting at once on one PostgreSQL database: one migrates while
    // the others wait, then finds nothing left to do. (SQLite's writer lock
    // does the same for processes sharing a file.)
    std::optional<MigrationLock> lock;
    // Taken before the version table is created or read. Two PostgreSQL sessions running CREATE
    // TABLE IF NOT EXISTS at the same moment can both find the table missing, and one of them then
    // fails, so the lock has to cover that statement too. Being declared outside the loop, the
    // lock is held across every pass and released only when the function is left, by return or by
    // exception.
    if (engine == EngineKind::postgres) lock.emplace(conn);
    // This table is kept out of the numbered steps because the version must be readable before the
    // first step has run. IF NOT EXISTS makes the statement harmless on later starts. It goes
    // through the same rewrite as the steps, so on PostgreSQL both columns are BIGINT. With
    // version as the primary key, recording one step twice fails instead of leaving two rows.
    conn.run_script(
        dialect::migration_text(engine, "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
                                        "applied_at INTEGER NOT NULL)"));
    // The newest version this program can reach, now 10. It is converted from the array's unsigned
    // size once, so the comparisons below are between signed integers.
    const int known = static_cast<int>(kMigrations.size());
    // Each step reads the version inside its own writer transaction, so a
    // process that migrated meanwhile (sharing a SQLite file) is seen, not repeated.
    for (;;) {
        // One transaction per step, not one around them all: if step 5 fails, steps 1 to 4 stay
        // committed and the next start resumes at 5. The version is read inside the transaction so
        // that the decision to run a step and the step itself cannot be separated by another
        // writer. Reading it before the transaction would allow two processes on one SQLite file
        // to both see version 4 and both run step 5.
        Transaction tx(conn);
        int current = 0;
        {
            // MAX over an empty table still yields one row, holding NULL, which COALESCE turns
            // into 0, the version of a database where no step has run. Only the highest number
            // matters; a gap below it would not be noticed or filled. The enclosing block ends the
            // cursor's life before the step changes the schema or the transaction commits, so no
            // read is left open on this connection by then.
            auto cur = conn.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
            // Read as 64 bits, the width the column has on both engines, and then narrowed;
            // versions are small list positions, so the narrowing loses nothing. If no row came
            // back, current would keep its initial 0.
            if (cur.next()) current = static_cast<int>(cur.get<std::int64_t>(0));
        }
        // Steps only go forward, so there is no way back from a version this program does not
        // know. With 10 known steps, a database at 12 is refused here before any step runs,
        // because older code could misread or damage tables whose later shape it has not seen. The
        // test is repeated on each pass, so a newer server that migrated a shared SQLite file
        // between two passes is noticed too.
        if (current > known) {
            // Leaving by exception destroys the transaction first and then the advisory lock, if
            // one was taken, so other waiting instances are let through and reach their own
            // verdict. Both version numbers are in the message, so whoever reads it can tell how
            // far apart the program and the database are.
            throw StorageError("The database was made by a newer kestrum-server (schema version " +
                               std::to_string(current) + "; this one knows up to " + std::to_string(known) +
                               "). Run the newer server, or restore a backup made for this one.");
        }
        // The only way out of the loop without an error. This pass has only read, so there is
        // nothing to commit. Past this line current is smaller than known, which is what keeps the
        // index into the list within bounds below.
        if (current == known) return current;
        // Versions count from 1 and the array from 0, hence the subtraction in the next statement:
        // a database at 7 gets version 8, which is element 7, kMigration008. Going up by exactly
        // one means no step is skipped.
        const int version = current + 1;
        // A step holds several statements, so it runs as a script and not as one prepared
        // statement. It runs inside the open transaction, so a step must not begin or commit one
        // itself, nor use statements PostgreSQL refuses there, such as CREATE INDEX CONCURRENTLY.
        // Both engines can roll back schema changes, so tables, indexes and copied rows of a step
        // stand or fall together. The rewrite swaps every whole, upper-case INTEGER, so columns
        // must be written that way to become BIGINT; a lower-case integer would stay 32-bit on
        // PostgreSQL.
        conn.run_script(dialect::migration_text(engine, kMigrations[static_cast<std::size_t>(version - 1)]));
        // Written in the same transaction as the step, so the recorded version and the real schema
        // cannot drift apart. Recorded separately, a crash between the two would leave a step that
        // has run but is not known, and the next start would fail on its first CREATE TABLE.
        // applied_at is in seconds since the epoch, like the other times; migrate() does not read
        // it back.
        conn.exec("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)", version,
                  static_cast<std::int64_t>(std::time(nullptr)));
        // Makes the step and its version row permanent together, so the next pass reads a version
        // one higher. The loop has no counter of its own and relies on that: progress is measured
        // only by what has been committed. If an exception comes before this line, the step is not
        // recorded and is tried again at the next start.
        tx.commit();
    }
}

}  // namespace kes::server::db
