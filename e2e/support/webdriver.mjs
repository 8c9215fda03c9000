// A small W3C WebDriver client for WebKitGTK's driver: WebKitWebDriver starts
// the real desktop program (a development build, with --automation) and the
// tests drive its main window over loopback HTTP.
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { freePort } from "./server.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

async function waitForStatus(url, driver, deadlineMs) {
  const until = Date.now() + deadlineMs;
  while (Date.now() < until) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited early (${driver.exitCode})`);
    try {
      if ((await fetch(`${url}/status`)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`WebKitWebDriver did not answer within ${deadlineMs} ms`);
}

/** A located element of the page. */
export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }
  async click() {
    await this.session.command("POST", `/element/${this.id}/click`, {});
  }
  async clear() {
    await this.session.command("POST", `/element/${this.id}/clear`, {});
  }
  async type(text) {
    await this.session.command("POST", `/element/${this.id}/value`, { text });
  }
  async text() {
    return this.session.command("GET", `/element/${this.id}/text`);
  }
  async property(name) {
    return this.session.command("GET", `/element/${this.id}/property/${name}`);
  }
  async enabled() {
    return this.session.command("GET", `/element/${this.id}/enabled`);
  }
  async screenshot(path) {
    writeFileSync(path, Buffer.from(await this.session.command("GET", `/element/${this.id}/screenshot`), "base64"));
  }
}

export class Session {
  constructor(url, id, driver) {
    this.url = url;
    this.id = id;
    this.driver = driver;
    /** Called with what was awaited when a wait times out (a screenshot, say). */
    this.onTimeout = undefined;
  }

  async command(method, path, body) {
    const response = await fetch(`${this.url}/session/${this.id}${path}`, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) {
      const error = new Error(`${method} ${path}: ${reply.value?.error}: ${reply.value?.message}`);
      error.code = reply.value?.error;
      throw error;
    }
    return reply.value;
  }

  /** Runs `script` (a function body) in the page; element arguments and results are located elements. */
  async execute(script, ...args) {
    const wrapped = args.map((arg) => (arg instanceof Element ? { [ELEMENT]: arg.id } : arg));
    return this.unwrap(await this.command("POST", "/execute/sync", { script, args: wrapped }));
  }

  /** Runs `script` whose last argument is the callback that ends it. */
  async executeAsync(script, ...args) {
    return this.unwrap(await this.command("POST", "/execute/async", { script, args }));
  }

  unwrap(value) {
    if (value && typeof value === "object" && ELEMENT in value) return new Element(this, value[ELEMENT]);
    return value;
  }

  async find(css) {
    const found = await this.command("POST", "/element", { using: "css selector", value: css });
    return new Element(this, found[ELEMENT]);
  }

  async findAll(css) {
    const found = await this.command("POST", "/elements", { using: "css selector", value: css });
    return found.map((item) => new Element(this, item[ELEMENT]));
  }

  async navigate(url) {
    await this.command("POST", "/url", { url });
  }

  async currentUrl() {
    return this.command("GET", "/url");
  }

  async screenshot(path) {
    writeFileSync(path, Buffer.from(await this.command("GET", "/screenshot"), "base64"));
  }

  /** Calls a native command from the page: { ok: value } or { error: message }. */
  async native(command, args = {}) {
    return this.executeAsync(
      `const [command, args, done] = arguments;
       window.__KESTRUM_NATIVE__.invoke(command, args).then((v) => done({ ok: v }), (e) => done({ error: String(e) }));`,
      command,
      args,
    );
  }

  /** Repeats `probe` until it returns something truthy; its last failure explains a timeout. */
  async waitFor(what, probe, timeoutMs = 15_000) {
    const until = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        const value = await probe();
        if (value) return value;
      } catch (error) {
        last = error;
      }
      if (Date.now() > until) {
        await this.onTimeout?.(what);
        throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }

  async end() {
    try {
      await fetch(`${this.url}/session/${this.id}`, { method: "DELETE" });
    } catch {
      // the driver is gone already
    }
    this.driver.kill("SIGTERM");
  }
}

/**
 * Starts WebKitWebDriver and a session on `binary` with `args`; the program
 * inherits this process's environment. `log` collects the driver's output.
 */
export async function startDesktop({ binary, args = [], log = [] }) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: ["ignore", "pipe", "pipe"] });
  driver.stdout.on("data", (chunk) => log.push(String(chunk)));
  driver.stderr.on("data", (chunk) => log.push(String(chunk)));
  try {
    await waitForStatus(url, driver, 10_000);
    const response = await fetch(`${url}/session`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({
        capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] } } },
      }),
    });
    const reply = await response.json();
    if (!response.ok || !reply.value?.sessionId) throw new Error(`no WebDriver session: ${JSON.stringify(reply.value)}`);
    return new Session(url, reply.value.sessionId, driver);
  } catch (error) {
    driver.kill("SIGKILL");
    throw error;
  }
}
