#!/usr/bin/env node
// Prints the gzipped size of what the browser must load before the first
// screen (the entry script and the chunks it statically imports, as listed in
// dist/index.html) and of the style sheets, as bench lines.
import { readFileSync, existsSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const dist = join(root, "dist");
const indexPath = join(dist, "index.html");
if (!existsSync(indexPath)) {
  console.error("ui-bundle-size: dist/index.html is missing; run `npm run build` first");
  process.exit(1);
}
const html = readFileSync(indexPath, "utf8");

function assetsOf(pattern) {
  const found = new Set();
  for (const match of html.matchAll(pattern)) found.add(match[1]);
  return [...found];
}

const scripts = assetsOf(/<script[^>]*type="module"[^>]*src="([^"]+)"/g);
const preloads = assetsOf(/<link[^>]*rel="modulepreload"[^>]*href="([^"]+)"/g);
const styles = assetsOf(/<link[^>]*rel="stylesheet"[^>]*href="([^"]+)"/g);

function gzipKb(urls) {
  let bytes = 0;
  for (const url of urls) {
    const file = join(dist, url.replace(/^\//, ""));
    bytes += gzipSync(readFileSync(file), { level: 9 }).length;
  }
  return (bytes / 1024).toFixed(1);
}

if (scripts.length === 0) {
  console.error("ui-bundle-size: no entry script found in dist/index.html");
  process.exit(1);
}
console.log(`bench ui-initial-js-gzip-kb: ${gzipKb([...scripts, ...preloads])} kb`);
console.log(`bench ui-css-gzip-kb: ${gzipKb(styles)} kb`);
