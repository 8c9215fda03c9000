// bench ui-screen-first-visit-ms: the slowest first visit of Today, Time,
// Billing and Reports, from the click on the sidebar link to the screen's
// heading, after the demo sign-in (on Settings, so every one of the four is a
// first visit) and a second of idle time. Each run is a fresh browser context
// (nothing cached); the figure is the median of the runs' slowest visits.
// Usage: node e2e/bench/screen-first-visit.mjs <kestrum-server> <dist>
import { loadavg } from "node:os";
import { launchBrowser } from "../support/browser.mjs";
import { startServer } from "../support/server.mjs";

const [binary, ui] = process.argv.slice(2);
if (!binary || !ui) {
  console.error("usage: screen-first-visit.mjs <kestrum-server> <dist folder>");
  process.exit(2);
}
const runs = Number(process.env.KES_BENCH_RUNS ?? 5);
const screens = [
  ["Today", "Good "],
  ["Time", "Time well recorded."],
  ["Billing", "Good work. Clear invoices."],
  ["Reports", "The honest numbers."],
];

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

/** Clicks the sidebar link and polls every frame until the heading reads `heading`. */
function visit(page, label, heading) {
  return page.evaluate(
    ({ label, heading }) =>
      new Promise((resolve, reject) => {
        const link = [...document.querySelectorAll('nav[aria-label="Workspace"] a')].find((a) =>
          a.textContent.trim().startsWith(label),
        );
        if (!link) return reject(new Error(`no sidebar link ${label}`));
        const start = performance.now();
        link.click();
        const check = () => {
          const shown = document.querySelector("main h1")?.textContent ?? "";
          if (shown.startsWith(heading)) resolve(performance.now() - start);
          else if (performance.now() - start > 10_000) reject(new Error(`${label} never showed "${heading}"`));
          else requestAnimationFrame(check);
        };
        check();
      }),
    { label, heading },
  );
}

const server = await startServer({ binary, ui });
const browser = await launchBrowser();
try {
  const slowest = [];
  const lines = [];
  for (let run = 0; run < runs; run += 1) {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    context.setDefaultTimeout(20_000);
    const page = await context.newPage();
    await page.goto(`${server.url}/settings`);
    await page.getByRole("button", { name: "Explore the demo workspace" }).click();
    await page.getByRole("heading", { level: 1, name: "A well-set-up workspace." }).waitFor();
    await page.waitForTimeout(1000);
    const visits = [];
    for (const [label, heading] of screens) visits.push(await visit(page, label, heading));
    slowest.push(Math.max(...visits));
    lines.push(visits.map((ms, i) => `${screens[i][0]} ${ms.toFixed(0)}`).join(", "));
    await context.close();
  }
  console.log(`bench ui-screen-first-visit-ms: ${median(slowest).toFixed(0)} ms`);
  const load = loadavg().map((n) => n.toFixed(2)).join(" ");
  for (const line of lines) console.log(`  first visits (ms): ${line}`);
  console.log(`  load average ${load}`);
} finally {
  await browser.close();
  await server.stop();
}
