// From a draft to money received, end to end: Debian's Chromium against the
// real workspace server's demonstration workspace. The developer drafts an
// invoice from the billing inbox and approves it; the worker issues it; the
// client opens the private link in a browser of their own (no session, no
// workspace), pays with the demo provider and prints it; the developer then
// sees the cash on Reports. The steps share one signed-in page and run in order.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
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

const dialog = () => page.getByRole("dialog");

async function tileValue(label) {
  const tile = page.locator(".metric-tile", { hasText: label });
  await tile.waitFor();
  return (await tile.locator(".metric-value").textContent()).trim();
}

const go = (name) => goToScreen(page, name);

const dollars = (text) => Number(text.replace(/[^0-9.]/g, ""));

/** Pages of a PDF as Chromium writes it: one page object each. */
const pdfPages = (pdf) => (pdf.toString("latin1").match(/\/Type\s*\/Page(?!s)/g) ?? []).length;

/** Clicks "Download PDF" in `scope` and reads the file the browser saved: its name, bytes and text. */
async function downloadPdf(page, scope) {
  const [download] = await Promise.all([page.waitForEvent("download"), scope.getByRole("button", { name: "Download PDF" }).click()]);
  const file = await download.path();
  const text = execFileSync("pdftotext", ["-enc", "UTF-8", file, "-"], { encoding: "utf8" });
  return { name: download.suggestedFilename(), bytes: readFileSync(file), text };
}

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  browser = await launchBrowser();
  page = await openDemoWorkspace(browser, `${server.url}/reports`);
  await page.locator(".metric-tile").first().waitFor();
});

after(async () => {
  await browser?.close();
  await server.stop();
});

describe("getting paid in a browser", () => {
  let cashBefore;
  let total;
  let clientLink;

  it("drafts an invoice from the billing inbox", async () => {
    cashBefore = dollars(await tileValue("CASH COLLECTED"));
    await go("Billing");
    await page.getByRole("button", { name: "Build draft" }).first().click();
    const selectAll = dialog().getByLabel("Select eligible work");
    if (!(await selectAll.isChecked())) await selectAll.check();
    await dialog().getByRole("button", { name: "Create draft" }).click();
    await page.waitForURL(/\/invoice\/[0-9a-f-]{36}$/);
    const description = await page.locator(".page-description", { hasText: /^Revision 1 · / }).textContent();
    total = description.match(/· (\$[\d,]+\.\d\d) USD$/)[1];
  });

  it("approves it, and the worker issues it while the screen refreshes", async () => {
    await page.getByRole("button", { name: "Review & approve" }).click();
    await dialog().getByText("This is a simulated financial action. No real card will be charged.").waitFor();
    assert.equal(await dialog().getByLabel(/^Issue for customer payment/).isChecked(), true);
    await dialog().getByRole("button", { name: "Approve & issue invoice" }).click();
    await dialog().waitFor({ state: "detached" });
    // Issued by the worker, then seen by the 4-second refresh without a reload.
    await page.getByRole("button", { name: "Client link" }).waitFor({ timeout: 30_000 });
    assert.match(await page.getByRole("heading", { level: 1 }).textContent(), /\S/);
    await page.screenshot({ path: join(artifacts, "invoice-issued.png"), fullPage: true });
  });

  it("downloads the issued invoice as a PDF", async () => {
    const number = (await page.getByRole("heading", { level: 1 }).textContent()).trim();
    const pdf = await downloadPdf(page, page);
    assert.equal(pdf.name, `kestrum-invoice-${number}.pdf`);
    assert.equal(pdf.bytes.subarray(0, 5).toString("latin1"), "%PDF-");
    assert.match(pdf.text, new RegExp(number));
    assert.match(pdf.text, new RegExp(total.replace(/[$.]/g, "\\$&")));
    assert.doesNotMatch(pdf.text, /DRAFT/);
  });

  it("makes the client's private link", async () => {
    await page.getByRole("button", { name: "Client link" }).click();
    const link = dialog().getByLabel("Private invoice link");
    await link.waitFor();
    clientLink = await link.inputValue();
    assert.match(new URL(clientLink).pathname, /^\/pay\/[^/]+$/);
    await dialog().getByRole("button", { name: "Close dialog" }).click();
  });

  it("lets the client pay in a fresh browser, without a session", async () => {
    const client = await browser.newContext({ viewport: { width: 1000, height: 900 } });
    client.setDefaultTimeout(10_000);
    try {
      const portal = await client.newPage();
      const reads = [];
      portal.on("request", (request) => {
        if (request.method() === "GET" && new URL(request.url()).pathname.startsWith("/api/portal/")) reads.push(request.url());
      });
      await portal.goto(clientLink);
      await portal.getByText("PRIVATE CLIENT INVOICE").waitFor();
      // One read on load; the next waits for the five-second refresh.
      assert.equal(reads.length, 1, reads.join("\n"));
      const payment = portal.getByRole("region", { name: "Payment" });
      await payment.getByText("AMOUNT DUE").waitFor();
      assert.equal((await payment.locator(".portal-amount").textContent()).trim(), total);
      // Nothing of the workspace reached this browser.
      assert.equal(await portal.getByRole("navigation", { name: "Workspace" }).count(), 0);
      assert.equal(await portal.getByText("Private source trail").count(), 0);

      // The client's own copy, with the link to pay.
      const copy = await downloadPdf(portal, portal);
      assert.match(copy.name, /^kestrum-invoice-[A-Z0-9-]+\.pdf$/);
      assert.ok(copy.text.includes(new URL(clientLink).pathname), copy.text);

      await payment.getByRole("button", { name: `Pay ${total} · demo` }).click();
      await payment.getByText("All paid. Thank you.").waitFor();
      await payment.getByText("PAYMENT CONFIRMED").waitFor();
      const receipts = portal.getByRole("region", { name: "Payment receipts" });
      await receipts.getByText(`${total} received`).waitFor();
      await receipts.getByText(/Simulated payment$/).waitFor();
      await portal.screenshot({ path: join(artifacts, "portal-paid.png"), fullPage: true });

      // What "Print / save PDF" produces: the invoice on one page, no buttons.
      await portal.emulateMedia({ media: "print" });
      assert.equal(await portal.getByRole("button", { name: "Print / save PDF" }).isVisible(), false);
      const pdf = await portal.pdf({ format: "A4", printBackground: true });
      assert.equal(pdfPages(pdf), 1);
    } finally {
      await client.close();
    }
  });

  it("shows the payment on the invoice and the cash on Reports", async () => {
    await page.getByText("Payment confirmed").waitFor({ timeout: 15_000 });
    await go("Reports");
    await page.waitForFunction(
      ([before, paid]) => {
        const tile = [...document.querySelectorAll(".metric-tile")].find((el) => el.textContent.includes("CASH COLLECTED"));
        const value = Number(tile?.querySelector(".metric-value")?.textContent.replace(/[^0-9.]/g, ""));
        return Math.abs(value - (before + paid)) <= 1;
      },
      [cashBefore, dollars(total)],
      { timeout: 30_000 },
    );
  });
});
