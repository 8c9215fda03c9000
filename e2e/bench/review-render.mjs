// bench ui-review-render-ms: how long Chromium takes to show the review list
// of 1,000 suggested sessions when the Development screen opens from a warm
// cache (the sessions already read), median of several runs.
//
// The sessions are sent to the real server as a desktop would send them.
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../support/browser.mjs";
import { startServer } from "../support/server.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const binary = process.env.KES_SERVER_BIN ?? join(root, "build", "release", "bin", "kestrum-server");
const SESSIONS = 1000;
const RUNS = 7;

const server = await startServer({ binary, ui: join(root, "dist") });
const browser = await launchBrowser();
try {
  const page = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
  page.setDefaultTimeout(60_000);
  await page.goto(`${server.url}/today`);
  await page.getByRole("button", { name: "Explore the demo workspace" }).click();
  await page.getByText("DEMO WORKSPACE").waitFor();

  await page.evaluate(async (count) => {
    const repositories = await (await fetch("/api/v1/repositories", { credentials: "include" })).json();
    const repositoryId = repositories[0].id;
    const day = Date.UTC(2026, 0, 5, 14);
    for (let i = 0; i < count; i += 1) {
      const start = new Date(day - i * 3_600_000);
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
  }, SESSIONS);

  const development = page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: /^Development/ });
  const today = page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: /^Today/ });
  // Warm-up: load the screen's code and read the sessions once.
  console.error("seeded");
  await development.click();
  await page.waitForTimeout(20000); console.error("cards", await page.evaluate(() => document.querySelectorAll("article.session-card").length), await page.evaluate(() => document.body.innerText.slice(0, 1500)));
  await page.waitForFunction((n) => document.querySelectorAll("article.session-card").length >= n, SESSIONS);

  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    await today.click();
    await page.waitForFunction(() => document.querySelectorAll("article.session-card").length === 0);
    times.push(
      await page.evaluate(async (n) => {
        const link = document.querySelector('nav a[href="/development"]');
        const start = performance.now();
        link.click();
        // Until every card is in the document and a frame with them has been drawn.
        await new Promise((resolve) => {
          const check = () => {
            if (document.querySelectorAll("article.session-card").length >= n) requestAnimationFrame(() => resolve());
            else requestAnimationFrame(check);
          };
          check();
        });
        return performance.now() - start;
      }, SESSIONS),
    );
  }
  times.sort((a, b) => a - b);
  console.log(`bench ui-review-render-ms: ${Math.round(times[Math.floor(times.length / 2)])} ms`);
} finally {
  await browser.close();
  await server.stop();
}
