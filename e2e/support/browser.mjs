// Debian's Chromium under playwright-core. The flags keep it from reaching for
// the network (this machine has none) and from needing a sandbox or a GPU.
import { chromium } from "playwright-core";

const CHROMIUM = process.env.KES_CHROMIUM ?? "/usr/bin/chromium";

export function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

/** A fresh page at `url`, signed in to the demo workspace from its sign-in screen. */
export async function openDemoWorkspace(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  context.setDefaultTimeout(10_000);
  const page = await context.newPage();
  await page.goto(url);
  await page.getByRole("button", { name: "Explore the demo workspace" }).click();
  return page;
}

/** Follows the sidebar link whose name starts with `name` and waits for its screen. */
export async function goToScreen(page, name) {
  await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: new RegExp(`^${name}`) }).click();
  await page.locator(".breadcrumb", { hasText: name }).waitFor();
}
