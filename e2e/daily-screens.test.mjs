// The daily screens end to end: Debian's Chromium against the real workspace
// server's demonstration workspace. A client and an hourly project are made
// through their dialogs, time is added, overlapped, reviewed and split, and
// Today and Reports follow. The steps share one signed-in page and run in order.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { launchBrowser, openDemoWorkspace, goToScreen } from "./support/browser.mjs";
import { startServer } from "./support/server.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const artifacts = join(root, "artifacts", "ui-e2e");
const binary = process.env.KES_SERVER_BIN ?? join(root, "build", "debug", "bin", "kestrum-server");

let browser;
let page;
const server = await startServer({ binary, ui: join(root, "dist") });

async function screenshot(name) {
  await page.screenshot({ path: join(artifacts, `${name}.png`), fullPage: true });
}

const dialog = () => page.getByRole("dialog");

async function tileValue(label) {
  const tile = page.locator(".metric-tile", { hasText: label });
  await tile.waitFor();
  return (await tile.locator(".metric-value").textContent()).trim();
}

const go = (name) => goToScreen(page, name);

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  browser = await launchBrowser();
  page = await openDemoWorkspace(browser, `${server.url}/today`);
  await page.locator(".metric-tile").first().waitFor();
});

after(async () => {
  await browser?.close();
  await server.stop();
});

describe("the daily screens in a browser", () => {
  let trackedBefore;
  let utilisationBefore;

  it("opens on Today with its tiles, timer, chart and projects", async () => {
    assert.match(await page.getByRole("heading", { level: 1 }).textContent(), /^Good (morning|afternoon), /);
    trackedBefore = await tileValue("TIME TRACKED");
    await page.getByRole("region", { name: "Work timer" }).waitFor();
    await page.getByRole("img", { name: "Time by day, billable and non-billable" }).first().waitFor();
    await page.getByRole("heading", { name: "Projects in motion" }).waitFor();
    await screenshot("today");
    await go("Reports");
    utilisationBefore = await page.locator(".metric-tile", { hasText: "TIME UTILIZATION" }).locator(".metric-sub").textContent();
  });

  it("creates a client and an hourly project through their dialogs", async () => {
    await go("Clients");
    await page.getByRole("button", { name: "New client" }).click();
    await dialog().getByLabel("Client name").fill("Lighthouse Labs");
    await dialog().getByLabel("Billing email").fill("billing@lighthouse.example");
    await dialog().getByLabel("Hourly rate · USD").fill("12.5.0");
    await dialog().getByRole("button", { name: "Create client" }).click();
    await dialog().getByText("Enter a dollar amount with up to two decimal places.").waitFor();
    await dialog().getByLabel("Hourly rate · USD").fill("140");
    await dialog().getByRole("button", { name: "Create client" }).click();
    await dialog().waitFor({ state: "detached" });
    await page.getByRole("link", { name: /Lighthouse Labs/ }).click();
    await page.getByText("CLIENT WORKSPACE").waitFor();

    await page.getByRole("button", { name: "New project" }).click();
    await dialog().getByLabel("Project name").fill("Beacon app");
    assert.equal(await dialog().getByLabel("Client", { exact: true }).inputValue(), new URL(page.url()).pathname.split("/")[2]);
    await dialog().getByLabel("Billing model").selectOption("hourly");
    await dialog().getByLabel("Hourly rate · USD").fill("150");
    await dialog().getByLabel("Estimated hours").fill("12.5");
    await dialog().getByRole("button", { name: "Create project" }).click();
    await dialog().waitFor({ state: "detached" });
    await page.getByRole("link", { name: "Beacon app" }).waitFor();
    await screenshot("client");
  });

  it("adds manual time, then keeps overlapping time only when acknowledged", async () => {
    await go("Time");
    await page.getByRole("button", { name: "Add time" }).first().click();
    await dialog().getByLabel("Project", { exact: true }).selectOption({ label: "Lighthouse Labs / Beacon app" });
    await dialog().getByLabel("What did you work on?").fill("Beacon onboarding screens");
    await dialog().getByLabel("Hours", { exact: true }).fill("1");
    await dialog().getByRole("button", { name: "Save time" }).click();
    await dialog().waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Beacon onboarding screens" }).waitFor();

    await page.getByRole("button", { name: "Add time" }).first().click();
    await dialog().getByLabel("Project", { exact: true }).selectOption({ label: "Lighthouse Labs / Beacon app" });
    await dialog().getByLabel("What did you work on?").fill("Beacon release notes");
    await dialog().getByLabel("Hours", { exact: true }).fill("0");
    await dialog().getByLabel("Minutes", { exact: true }).fill("30");
    await dialog().getByRole("button", { name: "Save time" }).click();
    await dialog().getByRole("alert").getByText(/overlaps another entry/).waitFor();
    await dialog().getByLabel("I reviewed and want to keep any overlapping time").check();
    await dialog().getByRole("button", { name: "Save time" }).click();
    await dialog().waitFor({ state: "detached" });
    const overlapping = page.locator(".entry-row", { hasText: "Beacon release notes" });
    await overlapping.getByRole("img", { name: "Overlapping time" }).waitFor();
    // The earlier entry is flagged too.
    await page.locator(".entry-row", { hasText: "Beacon onboarding screens" }).getByRole("img", { name: "Overlapping time" }).waitFor();
  });

  it("reviews an entry and splits it", async () => {
    await page.getByRole("tab", { name: "Needs review" }).click();
    await page.getByRole("button", { name: "Beacon onboarding screens" }).click();
    await dialog().getByLabel("Client-facing work description").fill("Beacon onboarding screens and copy");
    await dialog().getByRole("button", { name: "Save & mark reviewed" }).click();
    await dialog().waitFor({ state: "detached" });
    await page.getByRole("tab", { name: "All work" }).click();
    const reviewed = page.locator(".entry-row", { hasText: "Beacon onboarding screens and copy" });
    await reviewed.getByText("Billable").waitFor();

    await reviewed.getByRole("button", { name: "Split entry" }).click();
    assert.equal(await dialog().getByRole("heading").textContent(), "Split this entry");
    await dialog().getByLabel("Minutes in the first part").selectOption("20");
    await dialog().getByRole("button", { name: "Split entry" }).click();
    await dialog().waitFor({ state: "detached" });
    await page.waitForFunction(
      () => [...document.querySelectorAll(".entry-description")].filter((b) => b.textContent === "Beacon onboarding screens and copy").length === 2,
    );
    await screenshot("time");
  });

  it("marks the rest of Needs review reviewed through one request, after naming the count", async () => {
    await page.getByRole("tab", { name: "Needs review" }).click();
    const releaseNotes = page.locator(".entry-row", { hasText: "Beacon release notes" });
    await releaseNotes.getByText("Review", { exact: true }).waitFor();
    const changes = [];
    const listen = (request) => {
      if (request.method() !== "GET" && request.url().includes("/api/v1/entries")) changes.push(`${request.method()} ${new URL(request.url()).pathname}`);
    };
    page.on("request", listen);
    await page.getByRole("button", { name: "Mark all reviewed" }).click();
    const title = await dialog().getByRole("heading").textContent();
    const count = Number(title.match(/^Mark (\d+) entr(?:y|ies) reviewed\?$/)?.[1]);
    assert.ok(count >= 1, title);
    await dialog().getByRole("button", { name: /^Mark \d+ entr(y|ies) reviewed$/ }).click();
    await dialog().waitFor({ state: "detached" });
    page.off("request", listen);
    assert.deepEqual(changes, ["POST /api/v1/entries/review"]);
    // Still listed for its overlap, but no longer waiting for review.
    await releaseNotes.getByText("Review", { exact: true }).waitFor({ state: "detached" });
    await page.getByRole("tab", { name: "All work" }).click();
  });

  it("finds records in quick find and opens the chosen one", async () => {
    await page.keyboard.press("Control+K");
    const search = dialog().getByRole("searchbox", { name: "Search commands" });
    await search.fill("release beacon");
    await dialog().getByRole("button", { name: /^Beacon release notes/ }).click();
    await page.getByRole("dialog", { name: "Review this work" }).waitFor();
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });

    await page.keyboard.press("Control+K");
    await dialog().getByRole("searchbox", { name: "Search commands" }).fill("lighthouse");
    await dialog().getByRole("button", { name: /^Lighthouse Labs/ }).click();
    await page.getByText("CLIENT WORKSPACE").waitFor();
  });

  it("edits the project, keeping its billing model once work exists", async () => {
    await page.getByRole("link", { name: "Beacon app" }).first().click();
    await page.getByRole("button", { name: "Edit project" }).click();
    await dialog().getByText("Rates apply prospectively", { exact: false }).waitFor();
    assert.equal(await dialog().getByLabel("Billing model").isDisabled(), true);
    assert.equal(await dialog().getByLabel("Hourly rate · USD").inputValue(), "150.00");
    await dialog().getByLabel("Project name").fill("Beacon app 2");
    await dialog().getByLabel("Hourly rate · USD").fill("175");
    await dialog().getByRole("button", { name: "Save project" }).click();
    await dialog().waitFor({ state: "detached" });
    await page.getByRole("heading", { level: 1, name: "Beacon app 2" }).waitFor();
    await page.locator(".figure-row", { hasText: "Rate / fee" }).getByText("$175").waitFor();
  });

  it("never scrolls sideways on a phone, and Today shows the timer before its figures", async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      for (const path of ["/today", "/time", "/billing", "/close", "/reports", "/settings"]) {
        await page.goto(`${server.url}${path}`);
        await page.locator("main h1").waitFor();
        const overflow = await page.evaluate(() => {
          const width = document.documentElement.clientWidth;
          const main = document.querySelector("main");
          const past = [...document.querySelectorAll("main *, .top-bar *, .bottom-bar *")]
            .filter((element) => element.getBoundingClientRect().right > width + 1)
            .map((element) => element.className || element.tagName);
          return { main: main.scrollWidth - main.clientWidth, page: document.documentElement.scrollWidth - width, past };
        });
        assert.deepEqual(overflow, { main: 0, page: 0, past: [] }, path);
      }
      await page.goto(`${server.url}/today`);
      const timer = await page.getByRole("region", { name: "Work timer" }).boundingBox();
      const tiles = await page.locator(".metric-tiles").boundingBox();
      assert.ok(timer.y < tiles.y, "the timer card comes before the figure cards");
    } finally {
      await page.setViewportSize({ width: 1440, height: 900 });
    }
  });

  it("shows the new work on Today and in Reports", async () => {
    await go("Today");
    await page.waitForFunction(
      (before) => document.querySelector(".metric-tile .metric-value")?.textContent?.trim() !== before,
      trackedBefore,
    );
    assert.notEqual(await tileValue("TIME TRACKED"), trackedBefore);
    await go("Reports");
    const utilisation = page.locator(".metric-tile", { hasText: "TIME UTILIZATION" }).locator(".metric-sub");
    await page.waitForFunction(
      (before) =>
        [...document.querySelectorAll(".metric-tile")].find((t) => t.textContent.includes("TIME UTILIZATION"))?.querySelector(".metric-sub")
          ?.textContent !== before,
      utilisationBefore,
    );
    assert.notEqual(await utilisation.textContent(), utilisationBefore);
    await screenshot("reports");
    await page.getByRole("button", { name: "How it’s calculated" }).click();
    await dialog().getByText("Numbers you can explain").waitFor();
    await page.keyboard.press("Escape");
  });

  it("answers an unknown client with its own page", async () => {
    await page.goto(`${server.url}/clients/00000000-0000-4000-8000-000000000000`);
    await page.getByText("Client not found").waitFor();
  });
});
