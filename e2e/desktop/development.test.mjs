// The product's central promise on the real desktop program: a file change in
// an approved repository becomes a local session, the sync loop sends it to the
// workspace, and the developer approves it into a time entry, drafts it and
// saves the draft's PDF through the save dialog.
//
// Drives a development build of kestrum_desktop through WebKitWebDriver against
// the real kestrum-server --demo on loopback, with a real Git repository in a
// temporary folder. Run by desktop/tests/gui/development_test.sh, which gives it
// a display, a private keyring and the paths below.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { startServer } from "../support/server.mjs";
import { startDesktop } from "../support/webdriver.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const serverBinary = process.env.KES_SERVER_BIN ?? join(root, "build", "debug", "bin", "kestrum-server");
const desktopBinary = process.env.KES_DESKTOP_BIN ?? join(root, "build", "debug", "desktop", "kestrum_desktop");
const artifacts = process.env.KES_ARTIFACTS ?? join(root, "build", "artifacts", "desktop");
// The development build observes every second instead of every 30 seconds.
const OBSERVATION_PAUSE_MS = 1000;

let server;
let app;
let repository;
const driverLog = [];

function git(...args) {
  return execFileSync("git", ["-C", repository, ...args], { encoding: "utf8" }).trim();
}

// ---- Finding things on the page the way a person does --------------------

const FIND = `
  const words = (node) => (node.getAttribute?.("aria-label") ?? node.textContent ?? "").replace(/\\s+/g, " ").trim();
  const visible = (node) => node.getClientRects().length > 0;
`;

/** The first visible button (or link) named `name` inside `scope`, or null. */
function button(name, scope = null, tag = "button") {
  return app.execute(
    `${FIND} const [name, scope, tag] = arguments;
     return [...(scope ?? document).querySelectorAll(tag)].find((n) => visible(n) && words(n) === name) ?? null;`,
    name,
    scope,
    tag,
  );
}

/** The form control labelled `label` inside `scope`, or null. */
function control(label, scope = null) {
  return app.execute(
    `${FIND} const [label, scope] = arguments;
     const found = [...(scope ?? document).querySelectorAll("label")].find((n) => words(n) === label);
     if (!found) return null;
     return found.control ?? found.querySelector("input, select, textarea");`,
    label,
    scope,
  );
}

/** The element matching `css` whose accessible name is `name`, or null. */
function named(css, name) {
  return app.execute(
    `const [css, name] = arguments;
     return [...document.querySelectorAll(css)].find((n) => n.getAttribute("aria-label") === name) ?? null;`,
    css,
    name,
  );
}

function pageText() {
  return app.execute("return document.body.innerText;");
}

async function click(name, scope = null) {
  const target = await app.waitFor(`the button "${name}"`, () => button(name, scope));
  await app.waitFor(`"${name}" to be enabled`, () => target.enabled());
  await target.click();
}

async function fill(label, text, scope = null) {
  const field = await app.waitFor(`the field "${label}"`, () => control(label, scope));
  await field.clear();
  await field.type(text);
}

async function choose(label, optionText, scope = null) {
  const select = await app.waitFor(`the select "${label}"`, () => control(label, scope));
  const option = await app.waitFor(`the option "${optionText}"`, () =>
    app.execute(
      `const [select, text] = arguments; return [...select.options].find((o) => o.textContent.trim() === text) ?? null;`,
      select,
      optionText,
    ),
  );
  await option.click();
  await app.waitFor(`"${optionText}" to be chosen`, () =>
    app.execute("const [select, option] = arguments; return select.value === option.value;", select, option),
  );
}

async function tick(label, scope = null) {
  const box = await app.waitFor(`the checkbox "${label}"`, () => control(label, scope));
  if (!(await box.property("checked"))) await box.click();
}

async function open(summaryText, scope = null) {
  const details = await app.waitFor(`the panel "${summaryText}"`, () =>
    app.execute(
      `${FIND} const [text, scope] = arguments;
       const summary = [...(scope ?? document).querySelectorAll("summary")].find((n) => words(n) === text);
       return summary?.parentElement ?? null;`,
      summaryText,
      scope,
    ),
  );
  if (!(await details.property("open"))) await app.execute("arguments[0].querySelector('summary').click();", details);
  return details;
}

async function snapshot() {
  const day = (offset) => new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);
  const reply = await app.native("api_request", {
    method: "GET",
    path: `/api/v1/snapshot?from=${day(-2)}&to=${day(2)}`,
    body: null,
    key: null,
  });
  assert.ok(reply.ok, `the snapshot: ${reply.error}`);
  return reply.ok;
}

let workspaceId;
async function trackingState() {
  workspaceId ??= (await snapshot()).workspace.id;
  return app.native("tracking_state", { workspaceId });
}

// ---- The run ---------------------------------------------------------------

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  server = await startServer({ binary: serverBinary, ui: join(root, "dist") });
  repository = realpathSync(mkdtempSync(join(tmpdir(), "kestrum-repo-")));
  git("init", "-q", "-b", "feature/csv-totals");
  git("config", "user.email", "dev@example.com");
  git("config", "user.name", "Dev");
  writeFileSync(join(repository, "README.md"), "# Totals\n");
  git("add", "README.md");
  git("commit", "-q", "-m", "Start");
  process.env.KESTRUM_API_URL = server.url;
  process.env.KESTRUM_APP_URL = server.url;
  app = await startDesktop({
    binary: desktopBinary,
    args: [`--observation-pause-ms=${OBSERVATION_PAUSE_MS}`],
    log: driverLog,
  });
  let failures = 0;
  app.onTimeout = async () => {
    failures += 1;
    await app.screenshot(join(artifacts, `development-timeout-${failures}.png`)).catch(() => {});
  };
});

after(async () => {
  await app?.end();
  await server?.stop();
  if (repository) rmSync(repository, { recursive: true, force: true });
});

describe("a file change becomes an approved time entry on the desktop", () => {
  const name = () => basename(repository);

  it("signs in to the demo workspace in the window", async () => {
    await click("Explore the demo workspace");
    await app.waitFor("the demo workspace", async () => (await pageText()).includes("DEMO WORKSPACE"));
    await (await app.waitFor("the Development link", () => app.find('nav a[href="/development"]'))).click();
    await app.waitFor("the Development screen", async () => (await pageText()).includes("Review the work. Keep the time."));
    await app.screenshot(join(artifacts, "development-screen.png"));
  });

  it("approves a repository by its path and connects it to a server record", async () => {
    await fill("Repository path (manual)", repository);
    await click("Add repository path");
    await click(`Connect ${name()}`);
    // Connected: the row offers to finish a session instead.
    await app.waitFor("the connected row", () => button("Finish current session for review"));
    const local = await trackingState();
    assert.equal(local.ok.repositories.length, 1);
    assert.ok(local.ok.repositories[0].serverId, "the local repository is linked to a server record");
    assert.equal(local.ok.repositories[0].mode, "manual");
  });

  it("enables tracking in the repository's settings and sends every finished session", async () => {
    const panel = await open(`${name()} · manual`);
    await choose("Project / client", "Harbor Analytics / Dashboard rebuild", panel);
    await tick("Enable repository tracking and share session summaries with my Kestrum workspace", panel);
    await choose("Tracking mode", "Assisted — review every entry", panel);
    await click("Save repository settings", panel);
    await app.waitFor("assisted tracking", async () => (await trackingState()).ok?.repositories[0]?.mode === "assisted");

    const thresholds = await open("Session thresholds");
    await fill("Minimum suggestion (minutes)", "0", thresholds);
    await click("Save thresholds", thresholds);
    await app.waitFor("a minimum of 0", async () => (await trackingState()).ok?.settings.minimumSeconds === 0);
  });

  it("observes real file changes as an active session", async () => {
    // The first observation only records a baseline; keep changing files until
    // the tracker has inferred some time.
    let edits = 0;
    const session = await app.waitFor(
      "an active session with inferred time",
      async () => {
        writeFileSync(join(repository, "totals.csv"), `edit,${(edits += 1)}\n`);
        const open = (await trackingState()).ok?.sessions.find((s) => s.state === "active");
        return open && open.inferredSeconds > 0 ? open : null;
      },
      60_000,
    );
    assert.equal(session.branch, "feature/csv-totals");
    assert.ok(session.evidence.some((e) => e.kind === "file_activity"));
  });

  it("finishes the session, and the sync loop sends it and removes it locally", async () => {
    await click("Finish current session for review");
    // The sync loop runs every 30 seconds; the pass after the finish sends it.
    await app.waitFor("the session to leave the device", async () => (await trackingState()).ok?.sessions.length === 0, 120_000);
  });

  it("lists the session under Needs review and approves it into a time entry", async () => {
    const label = `Session ${name()} feature/csv-totals`;
    const card = await app.waitFor("the review card", () => named("article", label), 120_000);
    await app.execute("arguments[0].scrollIntoView({ block: 'start' });", card);
    await fill("Duration in minutes", "25", card);
    await fill("Invoice-ready description", "Built the CSV totals export.", card);
    await card.screenshot(join(artifacts, "development-review-card.png"));
    await click("Approve time entry", card);
    // The demo has time recorded around now; approving over it needs the acknowledgement.
    const acknowledge = await app.waitFor("the approval or the overlap question", async () => {
      if (!(await named("article", label))) return "approved";
      return (await control("I reviewed and want to keep any overlapping time", card)) ? "overlap" : null;
    });
    if (acknowledge === "overlap") {
      await tick("I reviewed and want to keep any overlapping time", card);
      await click("Approve time entry", card);
      await app.waitFor("the card to leave Needs review", async () => !(await named("article", label)));
    }
  });

  it("shows the approved entry in the server's snapshot", async () => {
    const entry = (await snapshot()).entries.find((e) => e.description === "Built the CSV totals export.");
    assert.ok(entry, "the snapshot lists the approved entry");
    assert.equal(entry.actual_seconds, 25 * 60);
    assert.equal(entry.project_name, "Dashboard rebuild");
  });

  it("saves the entry's invoice draft as a PDF through the save dialog", async () => {
    const state = await snapshot();
    const entry = state.entries.find((e) => e.description === "Built the CSV totals export.");
    const project = state.projects.find((p) => p.id === entry.project_id);
    const draft = await app.native("api_request", {
      method: "POST",
      path: "/api/v1/invoices",
      body: { currency: "USD", clientId: project.client_id, timeEntryIds: [entry.id] },
      key: crypto.randomUUID(),
    });
    assert.ok(draft.ok, `the draft: ${draft.error}`);
    await app.navigate(`kestrum://app/invoice/${draft.ok.id}`);
    // The save dialog will be the program's newest window: name the file there and save.
    const windows = () => execFileSync("xdotool", ["search", "--onlyvisible", "--class", "."], { encoding: "utf8" });
    const before = new Set(windows().split("\n"));
    await click("Download PDF");
    const target = join(mkdtempSync(join(tmpdir(), "kestrum-pdf-")), "invoice.pdf");
    const dialog = await app.waitFor("the save dialog", () => windows().split("\n").find((id) => id && !before.has(id)));
    execFileSync("xdotool", ["windowfocus", "--sync", dialog]);
    execFileSync("xdotool", ["key", "--window", dialog, "ctrl+a"]);
    execFileSync("xdotool", ["type", "--window", dialog, target]);
    execFileSync("xdotool", ["key", "--window", dialog, "Return"]);
    await app.waitFor("the PDF to be written", () => existsSync(target) && readFileSync(target).length > 0, 20_000);
    assert.equal(readFileSync(target).subarray(0, 5).toString("latin1"), "%PDF-");
  });
});
