// bench ui-review-render-ms: from opening the Development screen to the first
// frame with all 1,000 suggested sessions of its review list, in Debian's
// Chromium against the demo workspace server on loopback, from a warm cache
// (the screen's code loaded and the sessions already read); the median of
// several openings. The sessions reach the real server as a desktop sends them.
// Usage: node e2e/bench/review-render.mjs <kestrum-server> <dist>
import { launchBrowser } from "../support/browser.mjs";
import { startServer } from "../support/server.mjs";

const [binary, ui] = process.argv.slice(2);
if (!binary || !ui) {
  console.error("usage: review-render.mjs <kestrum-server> <dist folder>");
  process.exit(2);
}
const runs = Number(process.env.KES_BENCH_RUNS ?? 7);
const SESSIONS = 1000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

/** Sends `count` finished sessions to the demo workspace from inside the signed-in page. */
function seedSessions(count) {
  return async () => {
    const repositories = await (await fetch("/api/v1/repositories", { credentials: "include" })).json();
    const repositoryId = repositories[0].id;
    const first = Date.UTC(2026, 0, 5, 14);
    for (let i = 0; i < count; i += 1) {
      const start = new Date(first - i * 3_600_000);
      const end = new Date(start.getTime() + 1_800_000);
      const id = crypto.randomUUID();
      const response = await fetch("/api/v1/development-sessions", {
        method: "POST",
        credentials: "include",
        headers: { "Content-Type": "application/json", "Idempotency-Key": id },
        body: JSON.stringify({
          id,
          repositoryId,
          branch: `feature/bench-${i % 40}`,
          startedAt: start.toISOString(),
          endedAt: end.toISOString(),
          inferredSeconds: 1500,
          evidence: [
            { at: start.toISOString(), kind: "started", detail: "Metadata activity detected" },
            { at: start.toISOString(), kind: "file_activity", detail: "File metadata changed; contents were not read." },
            { at: end.toISOString(), kind: "completed", detail: "Idle threshold reached; idle time excluded." },
          ],
        }),
      });
      if (!response.ok) throw new Error(`seeding failed: ${response.status} ${await response.text()}`);
    }
  };
}

const server = await startServer({ binary, ui });
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  context.setDefaultTimeout(60_000);
  const page = await context.newPage();
  await page.goto(`${server.url}/today`);
  await page.getByRole("button", { name: "Explore the demo workspace" }).click();
  await page.getByText("DEMO WORKSPACE").waitFor();
  await page.evaluate(`(${seedSessions.toString()})(${SESSIONS})()`);

  // Warm-up: load the screen's code and read the sessions once.
  await page.locator('nav a[href="/development"]').click();
  await page.waitForFunction((n) => document.querySelectorAll("article.session-card").length >= n, SESSIONS);

  const timings = [];
  for (let run = 0; run < runs; run += 1) {
    await page.locator('nav a[href="/today"]').click();
    await page.waitForFunction(() => document.querySelectorAll("article.session-card").length === 0);
    timings.push(
      await page.evaluate(async (n) => {
        const start = performance.now();
        document.querySelector('nav a[href="/development"]').click();
        // Polled on every frame: the figure is the first frame that holds every card.
        return new Promise((resolve) => {
          const check = () => {
            if (document.querySelectorAll("article.session-card").length >= n) resolve(performance.now() - start);
            else requestAnimationFrame(check);
          };
          requestAnimationFrame(check);
        });
      }, SESSIONS),
    );
  }
  console.log(`bench ui-review-render-ms: ${Math.round(median(timings))} ms`);
} finally {
  await browser.close();
  await server.stop();
}
