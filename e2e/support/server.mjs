// Starts the real workspace server on a free loopback port with a fresh data
// folder and the demonstration workspace enabled.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function waitUntilUp(url, child, output, deadlineMs) {
  const until = Date.now() + deadlineMs;
  while (Date.now() < until) {
    if (child.exitCode !== null) throw new Error(`kestrum-server exited early (${child.exitCode}):\n${output.join("")}`);
    try {
      const response = await fetch(url);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`kestrum-server did not answer within ${deadlineMs} ms:\n${output.join("")}`);
}

/** Resolves to { url, stop() }; `binary` and `ui` are paths. */
export async function startServer({ binary, ui }) {
  if (!existsSync(binary)) throw new Error(`kestrum-server not found at ${binary}; build it first`);
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const data = mkdtempSync(join(tmpdir(), "kestrum-e2e-"));
  const output = [];
  const child = spawn(
    binary,
    ["--listen", "127.0.0.1", "--port", String(port), "--data", data, "--app-url", url, "--ui", ui, "--demo"],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  child.stdout.on("data", (chunk) => output.push(String(chunk)));
  child.stderr.on("data", (chunk) => output.push(String(chunk)));
  try {
    await waitUntilUp(`${url}/api/config`, child, output, 15_000);
  } catch (error) {
    child.kill("SIGKILL");
    rmSync(data, { recursive: true, force: true });
    throw error;
  }
  return {
    url,
    output,
    async stop() {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await new Promise((resolve) => {
          const force = setTimeout(() => child.kill("SIGKILL"), 3_000);
          child.once("exit", () => {
            clearTimeout(force);
            resolve();
          });
        });
      }
      rmSync(data, { recursive: true, force: true });
    },
  };
}
