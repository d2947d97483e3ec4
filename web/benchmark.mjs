// The web build's figures in the system's headless Chromium (KORVAN_BROWSER=firefox: in
// its Firefox): what a visitor downloads (gzipped), the time from the click on Start to
// the first picture, the main thread's time per animation frame while a scroller plays
// in each presentation of motion (Chromium only), a jump, the Clip's GIF, and the
// unpaced speed of both programs
// (bench.html). Not a test: it prints figures and their limits.
//   node web/benchmark.mjs [SITE]      (default build-web/web/site)
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { launchBrowser, serve, startPage } from "./tests/harness.mjs";

const site = process.argv[2] || "build-web/web/site";
const kb = (bytes) => (bytes / 1024).toFixed(1) + " KB";
const gzipped = (name) => gzipSync(readFileSync(join(site, name)), { level: 9 }).length;
const rows = [];
const row = (figure, measured, limit, within) =>
  rows.push([figure, measured, limit, within ? "" : "MISSED"]);

const served = ["index.html", "korvan.js", "korvan.wasm"];
const servedBytes = served.reduce((sum, name) => sum + gzipped(name), 0);
row(`download, served (${served.join(" + ")})`, kb(servedBytes), "400 KB", servedBytes <= 400 * 1024);
const single = gzipped("korvan.html");
row("download, the single file korvan.html", kb(single), "400 KB", single <= 400 * 1024);

const server = await serve({ "/": site });
const browser = await launchBrowser();
try {
  for (const program of ["korvan5", "korvan4"]) {
    const times = [];
    for (let i = 0; i < 5; ++i) {
      const page = await startPage(browser, `${server.url}/index.html?program=${program}`);
      await page.waitForFunction(() => window.korvanPage.timing.firstPictureAt !== null, null,
        { polling: 10, timeout: 10000 });
      const t = await page.evaluate(() => window.korvanPage.timing);
      times.push({ frame: t.firstPaintAt - t.clickedAt, picture: t.firstPictureAt - t.clickedAt });
      await page.close();
    }
    const median = (key) => times.map((t) => t[key]).sort((a, b) => a - b)[2];
    row(`${program}: click to first frame (median of 5)`, median("frame").toFixed(0) + " ms",
      "1000 ms", median("frame") <= 1000);
    row(`${program}: click to first picture (median of 5)`, median("picture").toFixed(0) + " ms",
      "1000 ms", median("picture") <= 1000);
  }
  // The main thread's busy time (Chromium's TaskDuration) per animation frame over 4 s of
  // a scroller, at a display rate of 60 Hz.
  for (const [program, from] of [["korvan5", 29], ["korvan4", 3]]) {
    for (const motion of ["smooth", "exact", "steady"]) {
      const page = await startPage(browser,
        `${server.url}/index.html?program=${program}&hz=60&motion=${motion}`);
      await page.waitForFunction((s) => window.korvanPage.virtualSeconds() >= s, from,
        { polling: 50, timeout: 60000 });
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Performance.enable");
      const sample = async () => {
        const { metrics } = await cdp.send("Performance.getMetrics");
        return { busy: metrics.find((m) => m.name === "TaskDuration").value,
          frames: await page.evaluate(() => window.korvanPage.timing.animationFrames) };
      };
      const first = await sample();
      await page.waitForTimeout(4000);
      const last = await sample();
      const perFrame = (1000 * (last.busy - first.busy)) / (last.frames - first.frames);
      row(`${program}: main thread per animation frame, ${motion} (scroller, 60 Hz)`,
        perFrame.toFixed(2) + " ms", "4 ms", perFrame <= 4);
      await page.close();
    }
  }
  // A jump back to near the end, paused: the run made again from the start, from the
  // seek to its frame on the page (median of 5).
  const jumps = {};
  for (const program of ["korvan5", "korvan4"]) {
    const page = await startPage(browser, `${server.url}/index.html?program=${program}&t=3`);
    await page.waitForFunction(() => window.korvanPage.timing.momentsShown > 0, null, { polling: 10 });
    await page.keyboard.press("Control+p");
    await page.waitForFunction(() => window.korvanPage.state === "paused", null, { polling: 10 });
    const length = (await page.evaluate(() => window.korvanPage.timeline())).length;
    const times = [];
    for (let i = 0; i < 6; ++i) {
      const before = await page.evaluate(() => window.korvanPage.timing.momentsShown);
      // Forward to the end first, then the measured jump back a second before it.
      await page.evaluate((t) => window.korvanPage.seek(t), i % 2 ? length - 1 : length - 0.1);
      await page.waitForFunction((n) => window.korvanPage.timing.momentsShown > n, before,
        { polling: 5 });
      if (i % 2) times.push(await page.evaluate(() => window.korvanPage.timing.lastJumpMs));
    }
    await page.close();
    jumps[program] = times.sort((a, b) => a - b)[1];
    row(`${program}: a jump back to its last second, seek to frame (median of 3)`,
      jumps[program].toFixed(0) + " ms", "200 ms", jumps[program] <= 200);
  }
  // The screen's drawing at 1920x1440 (a 960x720 screen at twice the pixels) while
  // korvan5's wave scroller runs, paced, sharp and in the vga look: the median and the
  // 95th percentile of the time a draw takes, over 5 s from virtual second 17.
  for (const look of ["sharp", "vga"]) {
    const screenPage = await browser.newPage({ viewport: { width: 1024, height: 1000 },
      deviceScaleFactor: 2 });
    await screenPage.goto(`${server.url}/index.html?program=korvan5&look=${look}`);
    await screenPage.waitForFunction(() => !document.getElementById("start").disabled);
    await screenPage.click("#start");
    await screenPage.waitForFunction(() => window.korvanPage.virtualSeconds() >= 17, null,
      { polling: 100, timeout: 60000 });
    await screenPage.evaluate(() => { window.korvanPage.timing.drawMs.length = 0; });
    await screenPage.waitForTimeout(5000);
    const { draws, size } = await screenPage.evaluate(() => ({
      draws: window.korvanPage.timing.drawMs.slice(),
      size: `${document.getElementById("screen").width}x${document.getElementById("screen").height}`,
    }));
    draws.sort((a, b) => a - b);
    const at = (q) => draws[Math.min(draws.length - 1, Math.floor(q * draws.length))] || 0;
    row(`korvan5's scroller, ${look}, ${size}: draw time, median (${draws.length} draws)`,
      at(0.5).toFixed(2) + " ms", "4 ms", at(0.5) <= 4);
    row(`korvan5's scroller, ${look}, ${size}: draw time, 95th percentile`,
      at(0.95).toFixed(2) + " ms", "4 ms", at(0.95) <= 4);
    await screenPage.close();
  }
  // The Clip's GIF of the last 10 seconds of a run stopped near each program's end, made
  // in the page (the first clip of a page makes its second module too; median of 3 pages).
  for (const [program, end] of [["korvan5", 50], ["korvan4", 20]]) {
    const first = [], again = [];
    for (let i = 0; i < 3; ++i) {
      const page = await startPage(browser, `${server.url}/index.html?program=${program}&t=${end}&end=${end}`);
      await page.waitForFunction(() => ["ended", "stopped"].includes(window.korvanPage.state), null,
        { polling: 50, timeout: 60000 });
      for (const into of [first, again]) {
        await page.evaluate(() => window.korvanPage.clip());
        into.push(await page.evaluate(() => window.korvanPage.clipTiming.lastClipMs));
      }
      await page.close();
    }
    const median = (list) => list.sort((a, b) => a - b)[1];
    row(`${program}: the Clip's 10-second GIF, the page's first (median of 3)`,
      median(first).toFixed(0) + " ms", "3000 ms", median(first) <= 3000);
    row(`${program}: the Clip's 10-second GIF, once more (median of 3)`,
      median(again).toFixed(0) + " ms", "3000 ms", median(again) <= 3000);
  }
  const page = await browser.newPage();
  await page.goto(`${server.url}/bench.html?repetitions=21`);
  await page.waitForFunction(() => window.benchResults, null, { timeout: 120000 });
  for (const r of await page.evaluate(() => window.benchResults)) {
    row(`${r.program}: unpaced speed (${r.virtual.toFixed(1)} virtual s in ${(r.wall * 1000).toFixed(1)} ms;` +
      ` least ${(r.least * 1000).toFixed(1)} ms)`,
      r.speed.toFixed(0) + "x", "400x", r.speed >= 400);
    // The page's jump against one whole unseen run: the jump is one run, less its last
    // second, plus the frame's way to the screen and the wait of the paused run's poll.
    const ratio = jumps[r.program] / (r.wall * 1000);
    row(`${r.program}: the jump over one whole unseen run (${(r.wall * 1000).toFixed(0)} ms)`,
      ratio.toFixed(2) + "x", "", true);
  }
} finally {
  await browser.close();
  await server.close();
}

const widths = [0, 1, 2].map((c) => Math.max(...rows.map((r) => r[c].length), 8));
for (const r of [["figure", "measured", "limit", ""], ...rows])
  console.log(r.map((cell, c) => (c < 3 ? cell.padEnd(widths[c] + 2) : cell)).join(""));
