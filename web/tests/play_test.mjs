// The page as a visitor plays it, paced to the wall clock: the pace, Esc in korvan4's
// scroller against `korvan-record --key`, the pause and quit keys, what a program
// prints, and the screenshot button.
//   node play_test.mjs SITE NATIVE_BUILD
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { browserName, frameDifference, pageFrame, recordedFrame, servedSession,
  waitForRunOver } from "./harness.mjs";

const [site, nativeBuild] = process.argv.slice(2);
const empty = mkdtempSync(join(tmpdir(), "korvan-web-empty-"));
const session = servedSession({ "/": site, "/empty/": empty }, [empty]);

// The page's wall clock and virtual clock, read in one go.
const clocks = (page) =>
  page.evaluate(() => ({ wall: performance.now() / 1000, virtual: window.korvanPage.virtualSeconds() }));

async function waitForVirtual(page, seconds) {
  await page.waitForFunction((s) => window.korvanPage.virtualSeconds() >= s, seconds,
    { polling: 20, timeout: 30000 });
}

test("over 6 s of wall time the virtual clock keeps within 5 % of it", async (t) => {
  const page = await session.open(`/index.html?program=korvan5`);
  await waitForVirtual(page, 0.5);
  const first = await clocks(page);
  await page.waitForTimeout(6000);
  const last = await clocks(page);
  const wall = last.wall - first.wall, virtual = last.virtual - first.virtual;
  t.diagnostic(`${browserName}: ${virtual.toFixed(3)} virtual s in ${wall.toFixed(3)} wall s`);
  assert.ok(wall >= 6, `waited ${wall} s`);
  assert.ok(Math.abs(virtual - wall) <= 0.05 * wall,
    `${virtual.toFixed(3)} virtual s in ${wall.toFixed(3)} wall s`);
  assert.equal(await page.evaluate(() => window.korvanPage.state), "playing");
  await page.close();
});

test("Esc in korvan4's scroller ends it where korvan-record --key says", async () => {
  const until = 6;
  const page = await session.open(`/index.html?program=korvan4&until=${until}`);
  await waitForVirtual(page, 2);
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => window.korvanPage.lastKeySeconds() >= 0, null, { polling: 10 });
  const keyTime = await page.evaluate(() => window.korvanPage.lastKeySeconds());
  await waitForRunOver(page);
  const seen = await pageFrame(page);
  // At 6 s the outlines show only because Esc ended the scroller (after the pass that
  // follows the one it was pressed in).
  assert.equal(recordedFrame(nativeBuild, "korvan4", until).width, 320);
  assert.equal(seen.width, 640);
  const expected = recordedFrame(nativeBuild, "korvan4", until,
    { keys: [`${keyTime.toFixed(9)}:27`] });
  assert.equal(frameDifference(seen, expected), null, `Esc at ${keyTime} s`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("Ctrl+P pauses and goes on, so does a page out of view, and Ctrl+Q stops", async () => {
  const page = await session.open(`/index.html?program=korvan4`);
  await waitForVirtual(page, 0.3);
  await page.keyboard.press("Control+P");
  await page.waitForFunction(() => window.korvanPage.state === "paused", null, { polling: 10 });
  const held = await page.evaluate(() => window.korvanPage.virtualSeconds());
  await page.waitForTimeout(1000);
  assert.ok((await page.evaluate(() => window.korvanPage.virtualSeconds())) - held < 0.05);
  await page.keyboard.press("Control+P");
  await page.waitForFunction(() => window.korvanPage.state === "playing", null, { polling: 10 });
  await waitForVirtual(page, held + 0.3);
  // A page out of view holds the run too, and goes on when back.
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, "hidden", { value: h, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
  await setHidden(true);
  await page.waitForTimeout(100);
  const hidden = await page.evaluate(() => window.korvanPage.virtualSeconds());
  await page.waitForTimeout(1000);
  assert.ok((await page.evaluate(() => window.korvanPage.virtualSeconds())) - hidden < 0.05);
  await setHidden(false);
  await waitForVirtual(page, hidden + 0.3);
  await page.keyboard.press("Control+Q");
  await page.waitForFunction(() => window.korvanPage.state === "stopped", null, { polling: 10 });
  assert.match(await page.textContent("#status"), /korvan4 stopped at/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("what a program prints shows on the page, and its key prompt takes a key", async () => {
  // No data at all: korvan5's first picture is missing.
  const page = await session.open(`/index.html?program=korvan5&data=/empty/`);
  await page.waitForFunction(() => document.getElementById("output").textContent
    .includes("Hit any key to return to system"), null, { polling: 20 });
  const printed = await page.textContent("#output");
  assert.match(printed, /^\nFile not found in module KORVAN5  at address [0-9A-F]{4}:[0-9A-F]{4}\n/);
  assert.equal(await page.isVisible("#output"), true);
  // The status says that the report waits, not that the run plays.
  await page.waitForFunction(() => window.korvanPage.state === "report", null, { polling: 20 });
  assert.match(await page.textContent("#status"), /the error report waits for a key/);
  // Keys typed during the report's countdown before the prompt are dropped, as on the PC.
  await page.waitForTimeout(300);
  await page.keyboard.press("x");
  await waitForRunOver(page);
  // The report's key has put the screen back: nothing more waits.
  assert.equal(await page.evaluate(() => window.korvanPage.state), "closed");
  await page.close();
});

test("F11 goes to full screen and back; the screenshot button saves the screen as a PNG", async () => {
  const page = await session.open(`/index.html?program=korvan4&until=1&pace=off`);
  await waitForRunOver(page);
  const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id || null);
  await page.keyboard.press("F11");
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { polling: 20 });
  assert.equal(await fullscreen(), "player");
  await page.keyboard.press("F11");
  await page.waitForFunction(() => document.fullscreenElement === null, null, { polling: 20 });
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#screenshot")]);
  assert.match(download.suggestedFilename(), /^korvan4-\d{8}-\d{6}\.png$/);
  const saved = mkdtempSync(join(tmpdir(), "korvan-web-shot-"));
  try {
    const file = join(saved, "shot.png");
    await download.saveAs(file);
    const png = readFileSync(file);
    const size = await page.evaluate(() => {
      const c = document.getElementById("screen");
      return [c.width, c.height];
    });
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], size);
    assert.ok(Math.abs(size[0] * 3 - size[1] * 4) <= 4, `the screen is ${size} pixels`);
  } finally {
    rmSync(saved, { recursive: true, force: true });
  }
  await page.close();
});
