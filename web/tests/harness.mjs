// What the browser tests share: a static server on 127.0.0.1 that the test starts and
// stops, the browser (the system's Chromium driven by playwright-core, or with
// KORVAN_BROWSER=firefox the system's Firefox through web/tests/firefox.mjs), the page's
// run, and the native capture tool's frames to hold the page's against.
import { spawnSync } from "node:child_process";
import { accessSync, constants, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { delimiter, extname, join, normalize, sep } from "node:path";
import { after, before } from "node:test";
import { chromium } from "playwright-core";
import { launchFirefox } from "./firefox.mjs";
import { decodePng } from "./png.mjs";

// The browser the tests drive: "chromium" or "firefox".
export const browserName = process.env.KORVAN_BROWSER || "chromium";

const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript",
  ".wasm": "application/wasm", ".png": "image/png" };

// Serves folders under URL prefixes ({"/": site, "/fixture/": folder}) on 127.0.0.1 at a
// free port; resolves to { url, close() }.
export function serve(routes) {
  const server = http.createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const prefix = Object.keys(routes).filter((p) => path.startsWith(p))
      .sort((a, b) => b.length - a.length)[0];
    let file = prefix === undefined ? null : normalize(join(routes[prefix], path.slice(prefix.length)));
    if (file && !file.startsWith(normalize(routes[prefix]) + sep) && file !== normalize(routes[prefix]))
      file = null;
    if (file && path.endsWith("/")) file = join(file, "index.html");
    let body = null;
    try {
      body = file && readFileSync(file);
    } catch {
      body = null;
    }
    if (!body) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream" });
    response.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

// The first of the names on PATH.
function onPath(names) {
  for (const folder of (process.env.PATH || "").split(delimiter)) {
    for (const name of names) {
      try {
        accessSync(join(folder, name), constants.X_OK);
        return join(folder, name);
      } catch {}
    }
  }
  return null;
}

// The system's Chromium: $KORVAN_CHROMIUM, else the first on PATH.
export function chromiumPath() {
  const found = process.env.KORVAN_CHROMIUM || onPath(["chromium", "chromium-browser", "google-chrome"]);
  if (!found) throw new Error("no Chromium on PATH (set KORVAN_CHROMIUM)");
  return found;
}

// The system's Firefox: $KORVAN_FIREFOX, else the first on PATH.
export function firefoxPath() {
  const found = process.env.KORVAN_FIREFOX || onPath(["firefox-esr", "firefox"]);
  if (!found) throw new Error("no Firefox on PATH (set KORVAN_FIREFOX)");
  return found;
}

export async function launchBrowser() {
  if (browserName === "firefox") return launchFirefox(firefoxPath());
  return chromium.launch({
    executablePath: chromiumPath(),
    // No traffic beyond the test's own server.
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
}

// For the tests of one file: the routes served and Chromium open from before the first
// test to after the last, when the server stops and the given folders are removed.
// session.open(path) starts the page at that path of the server (startPage).
export function servedSession(routes, temporaryFolders = []) {
  const session = {
    open: (path, options) => startPage(session.browser, session.server.url + path, options),
  };
  before(async () => {
    session.server = await serve(routes);
    session.browser = await launchBrowser();
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
    for (const folder of temporaryFolders) rmSync(folder, { recursive: true, force: true });
  });
  return session;
}

// Opens the page, waits for its module, chooses nothing more than the address says and
// presses Start. Options are those of a new page (a phone's touch screen).
export async function startPage(browser, address, options = {}) {
  const page = await browser.newPage({ viewport: { width: 1024, height: 900 }, ...options });
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.goto(address);
  // The browser asked for is the one that answers.
  const agent = await page.evaluate(() => navigator.userAgent);
  if (!agent.includes(browserName === "firefox" ? "Firefox/" : "Chrome/"))
    throw new Error(`KORVAN_BROWSER=${browserName}, but the page runs in ${agent}`);
  await page.waitForFunction(() => !document.getElementById("start").disabled);
  await page.click("#start");
  page.problems = problems;
  return page;
}

// Waits until the run has stopped at its time or the program has ended.
export async function waitForRunOver(page, timeout = 60000) {
  await page.waitForFunction(() => ["ended", "closed", "stopped"].includes(window.korvanPage.state),
    null, { timeout, polling: 50 });
}

export async function pageFrame(page) {
  const f = await page.evaluate(() => window.korvanPage.frame());
  return { width: f.width, height: f.height, rgba: Buffer.from(f.rgba, "base64") };
}

// The last frame of `korvan-record PROGRAM --until T --png`, with the given keys, as RGBA.
export function recordedFrame(nativeBuild, program, until, { data, keys = [] } = {}) {
  const out = mkdtempSync(join(tmpdir(), "korvan-web-frames-"));
  try {
    const args = [program, "--until", String(until), "--png", out];
    if (data) args.push("--data", data);
    for (const key of keys) args.push("--key", key);
    const run = spawnSync(join(nativeBuild, "korvan-record"), args, { encoding: "utf8" });
    if (run.error || run.status === 2)
      throw new Error(`korvan-record failed: ${run.error || run.stderr}`);
    const frames = readdirSync(out).filter((n) => n.endsWith(".png")).sort();
    if (!frames.length) throw new Error(`korvan-record recorded nothing: ${run.stderr}`);
    return decodePng(readFileSync(join(out, frames[frames.length - 1])));
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

// How two frames differ, or null when they are the same pixels.
export function frameDifference(seen, expected) {
  if (seen.width !== expected.width || seen.height !== expected.height)
    return `the page shows ${seen.width}x${seen.height}, the capture ${expected.width}x${expected.height}`;
  let differing = 0, first = -1;
  for (let i = 0; i < seen.rgba.length; i += 4) {
    if (seen.rgba.readUInt32LE(i) !== expected.rgba.readUInt32LE(i)) {
      if (first < 0) first = i / 4;
      ++differing;
    }
  }
  if (!differing) return null;
  return `${differing} pixels differ, the first at (${first % seen.width}, ${Math.floor(first / seen.width)})`;
}

// Small data of the test's own in a new folder: a mode-13 picture file and a data file
// of numbers, as the programs read them.
export function pictureFile(pixel) {
  const header = Buffer.from([0xfd, 0x00, 0xa0, 0x00, 0x00, 64000 & 255, 64000 >> 8]);
  const pixels = Buffer.alloc(64000);
  for (let k = 0; k < pixels.length; ++k) pixels[k] = pixel(k % 320, Math.floor(k / 320)) & 255;
  return Buffer.concat([header, pixels]);
}
export function numbersFile(numbers) {
  return numbers.map((n) => `${n}\r\n`).join("");
}
