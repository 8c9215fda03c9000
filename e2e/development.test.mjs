// Reviewing development sessions in a browser: Debian's Chromium against the
// real workspace server, on the sessions its demonstration workspace holds.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { launchBrowser, openDemoWorkspace } from "./support/browser.mjs";
import { startServer } from "./support/server.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const artifacts = join(root, "artifacts", "ui-e2e");
const binary = process.env.KES_SERVER_BIN ?? join(root, "build", "debug", "bin", "kestrum-server");

let browser;
let page;
const server = await startServer({ binary, ui: join(root, "dist") });

const card = (name) => page.getByRole("article", { name });
const SEEDED = "Session Harbor dashboard feature/csv-export";

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  browser = await launchBrowser();
  page = await openDemoWorkspace(browser, `${server.url}/development`);
  await page.getByText("DEMO WORKSPACE").waitFor();
});

after(async () => {
  await browser?.close();
  await server.stop();
});

describe("development review in a browser", () => {
  it("explains that local tracking lives in the desktop app", async () => {
    await page.getByRole("heading", { name: "Review the work. Keep the time." }).waitFor();
    const summary = page.getByRole("region", { name: "Development tracking summary" });
    await summary.getByText("Connect repositories in the desktop app; review synchronized sessions here.").waitFor();
    await summary.getByText(/^\d+ session suggestions? to review · Today: /).waitFor();
    await page.getByText("The web app can review shared sessions and manage mappings.", { exact: false }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Add repository path" }).count(), 0);
  });

  it("lists the seeded suggestions under Needs review, grouped by day and project", async () => {
    await card(SEEDED).waitFor();
    assert.equal(await page.getByLabel("Approval status").inputValue(), "suggested");
    assert.ok((await page.getByRole("article").count()) >= 3);
    const group = page.getByRole("region", { name: /· Dashboard rebuild$/ }).first();
    await group.getByRole("article", { name: SEEDED }).waitFor();
    await page.getByRole("article", { name: "Session quarry-labs/pipeline fix/retry-backoff" }).getByText("Duration needed").waitFor();
  });

  it("prices the edited duration and fills the description from the branch", async () => {
    const session = card(SEEDED);
    await session.getByLabel("Duration in minutes").fill("61");
    // Dashboard rebuild bills $160 an hour without rounding in the demo.
    await session.getByText("Harbor Analytics / Dashboard rebuild · $160/hour · USD · $162.67 estimated (no minute rounding)").waitFor();
    await session.getByText("Description options").click();
    await session.getByLabel("Description style").selectOption("concise");
    await session.getByText("Preview: Work on csv export.").waitFor();
    await session.getByRole("button", { name: "Use template description" }).click();
    assert.equal(await session.getByLabel("Invoice-ready description").inputValue(), "Work on csv export.");
    await session.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(artifacts, "development-review.png") });
  });

  it("approves the session into a time entry, acknowledging overlapping time when asked", async () => {
    const session = card(SEEDED);
    await session.getByRole("button", { name: "Approve time entry" }).click();
    const overlap = session.getByLabel("I reviewed and want to keep any overlapping time");
    await Promise.race([session.waitFor({ state: "detached" }), overlap.waitFor()]);
    if (await overlap.count()) {
      await overlap.check();
      await session.getByRole("button", { name: "Approve time entry" }).click();
      await session.waitFor({ state: "detached" });
    }
    await page.getByLabel("Approval status").selectOption("approved");
    const approved = card(SEEDED);
    await approved.getByText("Work on csv export.").waitFor();
    await approved.getByText("1.0h approved", { exact: false }).waitFor();
    await approved.getByRole("link", { name: "Open approved time entries" }).waitFor();
    assert.equal(await approved.getByRole("button", { name: "Approve time entry" }).count(), 0);
  });

  it("discards a suggestion, which then shows read-only under Discarded", async () => {
    await page.getByLabel("Approval status").selectOption("suggested");
    const name = "Session quarry-labs/pipeline fix/retry-backoff";
    await card(name).getByRole("button", { name: "Discard suggestion" }).click();
    await card(name).waitFor({ state: "detached" });
    await page.getByLabel("Approval status").selectOption("discarded");
    await card(name).getByText("Session evidence and timeline").click();
    await card(name).getByText("Time entry discarded", { exact: false }).waitFor();
    assert.equal(await card(name).getByLabel("Duration in minutes").count(), 0);
  });
});
