// Accessibility end to end: Debian's Chromium against the real workspace
// server's demonstration workspace. axe-core audits every screen and every
// dialog while open, and a serious or critical violation fails the run; one
// walk goes from sign-in to an approved draft with the keyboard alone; each
// dialog traps focus, closes on Escape and gives focus back; at 720 px (a
// 1440 px window at 200 % zoom) nothing is cut off. The steps share one page
// and run in order.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "./support/browser.mjs";
import { audit, blocking } from "./support/axe.mjs";
import { startServer } from "./support/server.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const binary = process.env.KES_SERVER_BIN ?? join(root, "build", "debug", "bin", "kestrum-server");

let browser;
let page;
let invoicePath;
let clientLink;
const server = await startServer({ binary, ui: join(root, "dist") });

before(async () => {
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  context.setDefaultTimeout(10_000);
  page = await context.newPage();
});

after(async () => {
  await browser?.close();
  await server.stop();
});

const dialog = () => page.getByRole("dialog");

/** axe's account of the page's serious and critical violations ("" when none); the rest become diagnostics. */
async function violationsOf(name, t) {
  const violations = await audit(page);
  const { found, account } = blocking(violations);
  for (const other of violations.filter((violation) => !found.includes(violation))) {
    t?.diagnostic(`${name}: ${other.impact} ${other.id}: ${other.nodes.slice(0, 2).join(" | ")}`);
  }
  return found.length ? `${name}:\n${account}` : "";
}

async function assertAccessible(name, t) {
  assert.equal(await violationsOf(name, t), "");
}

const focusedIs = (locator) => locator.evaluate((element) => element === document.activeElement);

/**
 * Null when the focused element shows where focus is: an outline or shadow on
 * it or on the label around it, or for a text field a border in the accent
 * colour; otherwise a description of the element.
 */
const focusWithoutRing = () =>
  page.evaluate(() => {
    const element = document.activeElement;
    // Focus inside a native control's own parts (a date field's picker) is drawn by the browser.
    if (!element || element === document.body || !element.matches(":focus")) return null;
    const probe = document.createElement("span");
    probe.style.color = "var(--accent)";
    document.body.append(probe);
    const accent = getComputedStyle(probe).color;
    probe.remove();
    const field = element.matches("input:not([type=checkbox]):not([type=radio]), select, textarea");
    const shows = (node) => {
      const style = getComputedStyle(node);
      return (
        (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) ||
        style.boxShadow !== "none" ||
        (field && style.borderTopColor === accent)
      );
    };
    if (shows(element)) return null;
    const label = element.closest("label");
    if (label && shows(label)) return null;
    const kind = element.getAttribute("type") ?? element.getAttribute("role") ?? "";
    return `${element.tagName.toLowerCase()} ${kind} "${element.getAttribute("aria-label") ?? element.textContent?.trim().slice(0, 40)}"`;
  });

/** Presses Tab until `target` has focus, checking that whatever takes focus on the way shows it. */
async function tabTo(target, limit = 60) {
  for (let presses = 0; presses < limit; presses += 1) {
    await page.keyboard.press("Tab");
    assert.equal(await focusWithoutRing(), null, "focus is not visible");
    if (await focusedIs(target)) return;
  }
  throw new Error(`Tab never reached ${target}`);
}

/** Fails when anything sticks out past the right edge where no scrolling box of its own can bring it into view. */
async function assertNothingCutOff(name) {
  const cut = await page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const scrolls = (element) => {
      for (let node = element.parentElement; node && node.tagName !== "MAIN"; node = node.parentElement) {
        const overflow = getComputedStyle(node).overflowX;
        if (overflow === "auto" || overflow === "scroll") return true;
      }
      return false;
    };
    // The screen itself scrolling sideways hides its right edge as surely as clipping does.
    const main = document.querySelector("main");
    const sideways = main && main.scrollWidth > main.clientWidth + 1 ? [`main scrolls sideways to ${main.scrollWidth} px`] : [];
    return [...document.querySelectorAll("main *, main")]
      .filter((element) => {
        const box = element.getBoundingClientRect();
        return box.width > 0 && box.height > 0 && box.right > width + 1 && !scrolls(element);
      })
      .slice(0, 5)
      .map((element) => `${element.tagName.toLowerCase()}.${element.className}`)
      .concat(sideways);
  });
  assert.deepEqual(cut, [], `${name} is cut off at ${await page.evaluate(() => window.innerWidth)} px`);
}

/** Goes to `path` the way the app's own links do, so the page (and axe in it) stays loaded. */
async function openScreen(path) {
  if (new URL(page.url()).origin !== server.url || !(await page.locator(".app-shell").count())) {
    await page.goto(`${server.url}${path}`);
  } else {
    await page.evaluate((to) => {
      window.history.pushState(null, "", to);
      window.dispatchEvent(new PopStateEvent("popstate"));
    }, path);
  }
  await page.waitForFunction((to) => window.location.pathname === to, path);
  await page.locator("main.screen h1").first().waitFor();
}

/** Opens a dialog with `opener`, audits it, and checks focus stays in it and returns on Escape. */
async function checkDialog(name, opener, t, whileOpen) {
  await opener.click();
  await dialog().waitFor();
  await assertAccessible(`${name} dialog`, t);
  await whileOpen?.();
  for (let presses = 0; presses < 25; presses += 1) {
    await page.keyboard.press("Tab");
    assert.ok(await dialog().evaluate((element) => element.contains(document.activeElement)), `${name}: Tab left the dialog`);
    assert.equal(await focusWithoutRing(), null, `${name}: focus is not visible`);
  }
  await page.keyboard.press("Escape");
  await dialog().waitFor({ state: "detached" });
  assert.ok(await focusedIs(opener), `${name}: focus did not return to what opened it`);
}

describe("accessibility in a browser", () => {
  it("the sign-in screen passes the audit", async (t) => {
    await page.goto(`${server.url}/today`);
    await page.getByRole("button", { name: "Explore the demo workspace" }).waitFor();
    await assertAccessible("sign-in", t);
  });

  it("walks from sign-in to an approved draft with the keyboard alone", async () => {
    await tabTo(page.getByRole("button", { name: "Explore the demo workspace" }));
    await page.keyboard.press("Enter");
    const billing = page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: /^Billing/ });
    await billing.waitFor();
    await tabTo(billing);
    await page.keyboard.press("Enter");
    await page.locator(".breadcrumb", { hasText: "Billing" }).waitFor();

    const build = page.getByRole("button", { name: "Build draft" }).first();
    await build.waitFor();
    await tabTo(build);
    await page.keyboard.press("Enter");
    await dialog().waitFor();
    const selectAll = dialog().getByLabel("Select eligible work");
    if (!(await selectAll.isChecked())) {
      await tabTo(selectAll);
      await page.keyboard.press("Space");
    }
    await tabTo(dialog().getByRole("button", { name: "Create draft" }));
    await page.keyboard.press("Enter");
    await page.waitForURL(/\/invoice\/[0-9a-f-]{36}$/);
    invoicePath = new URL(page.url()).pathname;

    const review = page.getByRole("button", { name: "Review & approve" });
    await review.waitFor();
    await tabTo(review);
    await page.keyboard.press("Enter");
    await dialog().waitFor();
    await tabTo(dialog().getByRole("button", { name: "Approve & issue invoice" }));
    await page.keyboard.press("Enter");
    await dialog().waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Client link" }).waitFor({ timeout: 30_000 });
  });

  it("every workspace screen passes the audit", async (t) => {
    const screens = ["/today", "/clients", "/projects", "/time", "/development", "/billing", "/close", invoicePath, "/reports", "/settings"];
    const accounts = [];
    for (const path of screens) {
      await openScreen(path);
      accounts.push(await violationsOf(path, t));
    }
    // The narrow sidebar hides its labels: its links must keep their names.
    await page.getByRole("button", { name: "Toggle sidebar" }).click();
    await page.locator(".app-shell.nav-compact").waitFor();
    accounts.push(await violationsOf("compact sidebar", t));
    await page.getByRole("button", { name: "Toggle sidebar" }).click();
    assert.equal(accounts.filter(Boolean).join("\n"), "");
  });

  it("every dialog passes the audit, keeps focus inside, closes on Escape and gives focus back", async (t) => {
    await openScreen("/time");
    await checkDialog("manual time", page.getByRole("button", { name: "Add time" }).first(), t);
    await checkDialog("entry review", page.getByRole("button", { name: "Edit entry" }).first(), t);
    await checkDialog("split", page.getByRole("button", { name: "Split entry" }).first(), t);
    await page.getByRole("tab", { name: "Needs review" }).click();
    await checkDialog("mark all reviewed", page.getByRole("button", { name: "Mark all reviewed" }), t);
    await page.getByRole("tab", { name: "All work" }).click();
    await checkDialog("quick find", page.getByRole("button", { name: /Quick find/ }), t);
    await openScreen("/clients");
    await checkDialog("client", page.getByRole("button", { name: "New client" }).first(), t);
    await openScreen("/projects");
    await checkDialog("project", page.getByRole("button", { name: "New project" }), t);
    await page.locator(".project-table tbody tr").first().click();
    await page.locator("main h1").first().waitFor();
    await checkDialog("project edit", page.getByRole("button", { name: "Edit project" }), t);

    await openScreen("/billing");
    const build = page.getByRole("button", { name: "Build draft" }).first();
    await checkDialog("draft builder", build, t);
    await build.click();
    await dialog().getByRole("button", { name: "Create draft" }).click();
    await page.waitForURL(/\/invoice\/[0-9a-f-]{36}$/);
    await page.locator("main h1").first().waitFor();
    await checkDialog("invoice edit", page.getByRole("button", { name: "Edit draft" }), t);
    await checkDialog("approval", page.getByRole("button", { name: "Review & approve" }), t);

    await openScreen(invoicePath);
    await checkDialog("client link", page.getByRole("button", { name: "Client link" }), t, async () => {
      clientLink = await dialog().getByLabel("Private invoice link").inputValue();
    });
  });

  it("the compact timer view and the pay page pass the audit and fit a 720 px window", async (t) => {
    await page.goto(`${server.url}/timer`);
    await page.getByRole("region", { name: "Work timer" }).waitFor();
    await assertAccessible("/timer", t);
    await page.setViewportSize({ width: 720, height: 800 });
    await assertNothingCutOff("/timer");
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.goto(clientLink);
    await page.getByText("PRIVATE CLIENT INVOICE").waitFor();
    await page.getByRole("region", { name: "Payment" }).getByText("AMOUNT DUE").waitFor();
    await assertAccessible("/pay", t);
    await page.setViewportSize({ width: 720, height: 800 });
    await assertNothingCutOff("/pay");
    await page.setViewportSize({ width: 1440, height: 900 });
  });

  it("cuts nothing off in a 720 px window", async () => {
    await page.setViewportSize({ width: 720, height: 800 });
    try {
      for (const path of ["/today", "/clients", "/projects", "/time", "/development", "/billing", "/close", invoicePath, "/reports", "/settings"]) {
        await openScreen(path);
        await assertNothingCutOff(path);
      }
    } finally {
      await page.setViewportSize({ width: 1440, height: 900 });
    }
  });

  it("stops animations when the system asks for reduced motion", async () => {
    await page.emulateMedia({ reducedMotion: "reduce" });
    const duration = await page.evaluate(() => {
      const spinner = document.createElement("span");
      spinner.className = "spin";
      document.body.append(spinner);
      const seconds = parseFloat(getComputedStyle(spinner).animationDuration);
      spinner.remove();
      return seconds;
    });
    await page.emulateMedia({ reducedMotion: null });
    assert.ok(duration <= 0.01, `a spinner still turns for ${duration}s`);
  });
});
