// The interface end to end: Debian's Chromium against the real workspace
// server with its demonstration workspace. The steps share one signed-in page
// and run in order.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "./support/browser.mjs";
import { startServer } from "./support/server.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const artifacts = join(root, "artifacts", "ui-e2e");
const binary = process.env.KES_SERVER_BIN ?? join(root, "build", "debug", "bin", "kestrum-server");

let browser;
let page;

const server = await startServer({ binary, ui: join(root, "dist") });

async function screenshot(name) {
  await page.screenshot({ path: join(artifacts, `${name}.png`), fullPage: false });
}

function rail() {
  return page.locator(".bottom-bar");
}

function card() {
  return page.getByRole("region", { name: "Work timer" });
}

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  context.setDefaultTimeout(10_000);
  page = await context.newPage();
});

after(async () => {
  await browser?.close();
  await server.stop();
});

describe("the workspace in a browser", () => {
  it("offers the demo on the sign-in screen and opens the workspace", async () => {
    await page.goto(`${server.url}/today`);
    await page.getByLabel("Your email").waitFor();
    assert.equal(await page.getByLabel("Desktop connection token").count(), 0);
    await screenshot("sign-in");
    await page.getByRole("button", { name: "Explore the demo workspace" }).click();
    await page.getByText("DEMO WORKSPACE").waitFor();
    assert.equal(await page.title(), "Kestrum");
  });

  it("moves between screens with the sidebar", async () => {
    const nav = page.getByRole("navigation", { name: "Workspace" });
    for (const label of ["Clients", "Projects", "Time", "Development", "Billing", "Reports", "Today"]) {
      // Billing's name may carry its draft count.
      const link = nav.getByRole("link", { name: new RegExp(`^${label}`) });
      await link.click();
      await page.locator(".breadcrumb", { hasText: label }).waitFor();
      assert.equal(new URL(page.url()).pathname, `/${label.toLowerCase()}`);
      assert.equal(await link.getAttribute("aria-current"), "page");
    }
  });

  it("opens the command palette with Control+K and goes where it is told", async () => {
    await page.keyboard.press("Control+k");
    const search = page.getByRole("searchbox", { name: "Search commands" });
    await search.waitFor();
    await search.fill("reports");
    await page.keyboard.press("Enter");
    await page.waitForURL("**/reports");
    assert.equal(await search.count(), 0);
    await page.getByRole("button", { name: /Quick find/ }).click();
    await page.keyboard.press("Escape");
    assert.equal(await page.getByRole("dialog").count(), 0);
  });

  it("starts, pauses, resumes and stops the timer from the card", async () => {
    await page.goto(`${server.url}/timer`);
    await card().waitFor();
    // The demo may begin with a timer running; clear it so the card starts fresh.
    if (await card().getByRole("button", { name: "Stop timer" }).count()) {
      await card().getByRole("button", { name: "Stop timer" }).click();
    }
    await card().getByRole("button", { name: "Start timer" }).waitFor();
    const project = card().getByRole("combobox", { name: "Timer project" });
    const firstProject = await project.locator("option:not([disabled])").first().getAttribute("value");
    await project.selectOption(firstProject);
    await card().getByRole("textbox", { name: "Timer description" }).fill("End-to-end check");
    await card().getByRole("button", { name: "Start timer" }).click();
    await card().getByText("ON THE CLOCK").waitFor();
    await card().getByRole("button", { name: "Pause timer" }).click();
    await card().getByText("TAKE A BREATHER").waitFor();
    await card().getByRole("button", { name: "Resume timer" }).click();
    await card().getByText("ON THE CLOCK").waitFor();
    await card().getByRole("button", { name: "Stop timer" }).click();
    await card().getByText("MAKE TIME FOR GOOD WORK").waitFor();
    // Start again so the rail has a timer to work with.
    await project.selectOption(firstProject);
    await card().getByRole("button", { name: "Start timer" }).click();
    await card().getByText("ON THE CLOCK").waitFor();
    await page.getByText("Server-synced · close this window without stopping your timer.").waitFor();
    assert.equal(await page.getByRole("navigation", { name: "Workspace" }).count(), 0);
    await screenshot("compact-timer");
  });

  it("pauses, resumes and stops the same timer from the rail", async () => {
    await page.goto(`${server.url}/today`);
    await rail().locator(".clock").waitFor();
    await rail().getByRole("button", { name: "Pause timer" }).click();
    await rail().getByRole("button", { name: "Resume timer" }).click();
    await rail().getByRole("button", { name: "Pause timer" }).waitFor();
    await rail().getByRole("button", { name: "Stop timer" }).click();
    await rail().getByText("No timer running").waitFor();
  });

  it("saves business details and reads them back", async () => {
    await page.getByRole("button", { name: "Open workspace settings" }).click();
    await page.getByRole("tab", { name: "Business details" }).waitFor();
    const name = page.getByLabel("Business name");
    await name.fill("End-to-end Studio");
    await page.getByLabel("Payment terms · days").fill("21");
    await page.getByRole("button", { name: "Save settings" }).click();
    await page.getByText("Settings saved").waitFor();
    await page.reload();
    await page.getByLabel("Business name").waitFor();
    assert.equal(await page.getByLabel("Business name").inputValue(), "End-to-end Studio");
    assert.equal(await page.getByLabel("Payment terms · days").inputValue(), "21");
    await screenshot("settings");
  });

  it("creates a desktop connection token on /connect", async () => {
    await page.goto(`${server.url}/connect`);
    await page.getByRole("button", { name: "Create desktop connection" }).click();
    const token = page.getByLabel("Copy this token once");
    await token.waitFor();
    assert.match(await token.inputValue(), /^ks_/);
    await page.getByRole("button", { name: "Continue in this browser" }).click();
    await page.waitForURL("**/today");
  });

  it("signs out back to the sign-in screen", async () => {
    await page.goto(`${server.url}/settings`);
    await page.getByRole("tab", { name: "Data & exports" }).click();
    await page.getByRole("button", { name: "Sign out" }).click();
    await page.getByRole("button", { name: "Explore the demo workspace" }).waitFor();
    await page.reload();
    await page.getByLabel("Your email").waitFor();
  });
});
