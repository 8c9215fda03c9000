// axe-core run inside the page under test. Its source is evaluated through
// the debugging protocol, which the page's content-security policy does not
// govern, so the audited page is exactly the one users get.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const source = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// WCAG 2.2 A and AA plus axe's own best practices (landmarks, headings).
const TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa", "best-practice"];

/** Every violation on the page, as plain data. */
export async function audit(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(source);
  return page.evaluate(
    async (tags) => {
      const result = await window.axe.run(document, {
        runOnly: { type: "tag", values: tags },
        resultTypes: ["violations"],
      });
      return result.violations.map((violation) => ({
        id: violation.id,
        impact: violation.impact,
        help: violation.help,
        nodes: violation.nodes.map((node) => `${node.target.join(" ")}: ${node.failureSummary?.split("\n").slice(1).join(" ").trim()}`),
      }));
    },
    TAGS,
  );
}

const BLOCKING = new Set(["serious", "critical"]);

/** The violations that fail a run, and a readable account of them. */
export function blocking(violations) {
  const found = violations.filter((violation) => BLOCKING.has(violation.impact));
  const account = found
    .map((violation) => `${violation.impact} ${violation.id} (${violation.help}):\n  ${violation.nodes.slice(0, 6).join("\n  ")}`)
    .join("\n");
  return { found, account };
}
