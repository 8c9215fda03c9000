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
