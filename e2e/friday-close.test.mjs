// Friday Close end to end: Debian's Chromium against the real workspace
// server's demonstration workspace. The work is reviewed, an overage decided,
// a draft built for each client from the period and one edited; the close is
// left and found again at the step it reached. The steps share one page and
// run in order.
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

const dialog = () => page.getByRole("dialog");
const stepLabel = () => page.getByText(/^STEP \d OF 4$/);

async function screenshot(name) {
  await page.screenshot({ path: join(artifacts, `${name}.png`), fullPage: true });
}

async function openClose() {
  await page.goto(`${server.url}/close`);
  await page.getByRole("heading", { name: "Friday Close." }).waitFor();
}

// The demonstration's uncovered prepaid work is days old, so early in a month it
// lies outside this month's close. A few minutes just now on the prepaid project,
// whose funded hours are used up, is uncovered time inside the period on any date.
async function seedOverageInThisPeriod() {
  const status = await page.evaluate(async () => {
    const day = (date) => date.toISOString().slice(0, 10);
    const now = new Date();
    const snapshot = await (
      await fetch(`/api/v1/snapshot?from=${day(new Date(now.getTime() - 86_400_000))}&to=${day(new Date(now.getTime() + 86_400_000))}`)
    ).json();
    const prepaid = snapshot.projects.find((project) => project.model === "prepaid");
    const response = await fetch("/api/v1/entries", {
      method: "POST",
      headers: { "Content-Type": "application/json", "Idempotency-Key": crypto.randomUUID() },
      body: JSON.stringify({
        projectId: prepaid.id,
        description: "Watched the nightly import after the fix.",
        startedAt: new Date(now.getTime() - 120_000).toISOString(),
        endedAt: new Date(now.getTime() - 60_000).toISOString(),
        acknowledgeOverlap: true,
      }),
    });
    return response.status;
  });
  assert.equal(status, 201);
}

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  browser = await launchBrowser();
  page = await openDemoWorkspace(browser, `${server.url}/today`);
  await page.locator(".metric-tile").first().waitFor();
  await seedOverageInThisPeriod();
});

after(async () => {
  await browser?.close();
  await server.stop();
});

describe("Friday Close in a browser", () => {
  let draftCount = 0;

  it("shows billable work per client, the prepaid ledger and the schedules on Billing", async () => {
    await page.goto(`${server.url}/billing`);
    await page.getByRole("heading", { name: "Good work. Clear invoices." }).waitFor();
    await page.getByRole("button", { name: "Build draft" }).first().waitFor();
    assert.match(await page.locator(".metric-tile", { hasText: "ELIGIBLE TO DRAFT" }).locator(".metric-value").textContent(), /^\$[1-9]/);
    await page.getByRole("heading", { name: "The next things to close" }).waitFor();
    await page.getByRole("tab", { name: "Prepaid hours" }).click();
    await page.locator(".bucket-card", { hasText: "Engineering hours" }).getByRole("button", { name: "View the ledger" }).click();
    await dialog().getByText("Complimentary time for the import delay").waitFor();
    await dialog().getByRole("button", { name: "Adjust funded hours" }).click();
    await dialog().getByRole("heading", { name: "Adjust funded hours" }).waitFor();
    await dialog().getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("tab", { name: "Schedules" }).click();
    await page.getByRole("button", { name: "Pause schedule" }).first().waitFor();
    await screenshot("billing-schedules");
  });

  it("opens on the first step and reviews the loose ends of the period", async () => {
    await openClose();
    assert.equal(await stepLabel().textContent(), "STEP 1 OF 4");
    const rows = page.locator(".close-rows .close-row-button");
    const before = await rows.count();
    if (before > 0) {
      await rows.first().click();
      const description = dialog().getByLabel("Client-facing work description");
      if ((await description.inputValue()).trim() === "") await description.fill("Checkout review fixes");
      const overlap = dialog().getByLabel("I reviewed and want to keep any overlapping time");
      if (await overlap.count()) await overlap.check();
      await dialog().getByRole("button", { name: "Save & mark reviewed" }).click();
      await dialog().waitFor({ state: "detached" });
      await page.waitForFunction((count) => document.querySelectorAll(".close-rows .close-row-button").length === count, before - 1);
    } else {
      await page.getByText("Your confirmed work is in good shape.").waitFor();
    }
    await screenshot("close-check");
  });

  it("moves on only through a save, then decides an overage", async () => {
    await page.getByRole("button", { name: "Continue" }).click();
    await page.getByText("STEP 2 OF 4").waitFor();
    await page.getByRole("heading", { name: "Sort the billing" }).waitFor();
    const approve = page.getByRole("button", { name: "Approve hourly overage" });
    await approve.first().waitFor();
    const overages = await approve.count();
    await approve.first().click();
    await page.waitForFunction(
      (count) => [...document.querySelectorAll("button")].filter((b) => b.textContent === "Approve hourly overage").length === count,
      overages - 1,
    );
    await screenshot("close-sort");
  });

  it("builds a draft for each client with work in the period", async () => {
    const choose = page.getByRole("button", { name: "Choose work" });
    await choose.first().waitFor();
    for (;;) {
      if ((await choose.count()) === 0) break;
      await choose.first().click();
      assert.match(await dialog().getByRole("heading").first().textContent(), /^Draft for /);
      await dialog().getByRole("button", { name: "Create draft" }).click();
      await page.waitForURL(/\/invoice\/[0-9a-f-]{36}$/);
      await page.getByRole("button", { name: "Edit draft" }).waitFor();
      draftCount += 1;
      await openClose();
      // The close was saved on the second step, so it opens there again.
      assert.equal(await stepLabel().textContent(), "STEP 2 OF 4");
      await page.getByRole("heading", { name: "Build the right drafts" }).waitFor();
      await page.waitForFunction(() =>
        [...document.querySelectorAll("button")].some((b) => b.textContent === "Choose work") ||
        document.body.textContent.includes("Nothing ready to draft in this period"),
      );
    }
    assert.ok(draftCount >= 1);
    await page.getByText("Nothing ready to draft in this period").waitFor();
  });

  it("edits a draft into a new revision", async () => {
    await page.getByRole("button", { name: "Continue" }).click();
    await page.getByText("STEP 3 OF 4").waitFor();
    const drafts = page.locator(".invoice-table tbody tr");
    assert.ok((await drafts.count()) >= draftCount);
    await drafts.first().click();
    await page.waitForURL(/\/invoice\//);
    const heading = page.getByText(/^Revision \d+ · /);
    const revision = Number((await heading.textContent()).match(/^Revision (\d+)/)[1]);
    await page.getByRole("button", { name: "Edit draft" }).click();
    await dialog().getByRole("heading", { name: "Refine the draft" }).waitFor();
    await dialog().getByLabel(/^Description · /).first().fill("Checkout flow, reviewed and delivered");
    await dialog().getByLabel("Discount · USD").fill("10");
    await dialog().getByLabel("Purchase order").fill("PO-2231");
    await dialog().getByRole("button", { name: "Save new revision" }).click();
    await dialog().waitFor({ state: "detached" });
    await page.getByText(new RegExp(`^Revision ${revision + 1} · `)).waitFor();
    await page.getByText("Checkout flow, reviewed and delivered").waitFor();
    await page.getByText(/PO PO-2231/).waitFor();
    await screenshot("close-draft");
  });

  it("finds the close again at the step and note it was left with", async () => {
    await openClose();
    assert.equal(await stepLabel().textContent(), "STEP 3 OF 4");
    await page.getByLabel("A note for when you return").fill("Chase the Harbor approval on Monday");
    await page.getByRole("button", { name: "Continue" }).click();
    await page.getByText("STEP 4 OF 4").waitFor();
    await page.getByRole("button", { name: "Save this close" }).click();
    await page.getByRole("status").filter({ hasText: "This close is saved." }).waitFor();
    await page.reload();
    await page.getByRole("heading", { name: "Friday Close." }).waitFor();
    assert.equal(await stepLabel().textContent(), "STEP 4 OF 4");
    assert.equal(await page.getByLabel("A note for when you return").inputValue(), "Chase the Harbor approval on Monday");
    // A finished close no longer has Today announce it.
    await page.goto(`${server.url}/today`);
    await page.getByRole("heading", { name: "A little attention" }).waitFor();
    assert.equal(await page.getByText("Friday Close is ready").count(), 0);
  });
});
