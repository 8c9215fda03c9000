// bench ui-today-ready-ms: from navigation to Today's tiles on screen, in
// Debian's Chromium against the demo workspace server on loopback; the median
// of several navigations of one signed-in browser (its cache warm, as for a
// returning user). Usage: node e2e/bench/today-ready.mjs <kestrum-server> <dist>
import { loadavg } from "node:os";
import { launchBrowser } from "../support/browser.mjs";
import { startServer } from "../support/server.mjs";

const [binary, ui] = process.argv.slice(2);
if (!binary || !ui) {
  console.error("usage: today-ready.mjs <kestrum-server> <dist folder>");
  process.exit(2);
}
const runs = Number(process.env.KES_BENCH_RUNS ?? 9);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const server = await startServer({ binary, ui });
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  context.setDefaultTimeout(20_000);
  const page = await context.newPage();
  await page.goto(`${server.url}/today`);
  await page.getByRole("button", { name: "Explore the demo workspace" }).click();
  await page.locator(".metric-tile").first().waitFor();

  const timings = [];
  for (let run = 0; run <= runs; run += 1) {
    await page.goto("about:blank");
    await page.goto(`${server.url}/today`, { waitUntil: "commit" });
    // Polled on every frame, so the figure is the first frame with the tiles.
    const readyMs = await page.waitForFunction(
      () => (document.querySelectorAll(".metric-tile").length === 4 ? performance.now() : false),
      undefined,
      { polling: "raf" },
    );
    const value = await readyMs.jsonValue();
    if (run > 0) timings.push(value); // the first navigation only warms up
  }
  console.log(`bench ui-today-ready-ms: ${median(timings).toFixed(0)} ms`);
  const load = loadavg().map((n) => n.toFixed(2)).join(" ");
  console.log(`  today-ready runs (ms): ${timings.map((t) => t.toFixed(0)).join(" ")}; load average ${load}`);
} finally {
  await browser.close();
  await server.stop();
}
