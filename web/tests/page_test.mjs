// The page's own controls as a visitor meets them: keys reach the run after any button is
// clicked, Tab leaves the screen, the touch buttons pause, end korvan4's scroller and
// stop, the screen the program left stays until a key, and index.html opened as a file
// says what to open instead.
//   node page_test.mjs SITE NATIVE_BUILD
import assert from "node:assert/strict";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { test } from "node:test";
import { pageFrame, servedSession, waitForRunOver } from "./harness.mjs";

const [site] = process.argv.slice(2);
const session = servedSession({ "/": site });

const lastKey = (page) => page.evaluate(() => window.korvanPage.lastKeySeconds());
const state = (page) => page.evaluate(() => window.korvanPage.state);
const waitForState = (page, wanted) =>
  page.waitForFunction((s) => window.korvanPage.state === s, wanted, { polling: 20 });

// Whether any pixel of the frame is bright white (korvan5's farewell).
function showsWhite(frame) {
  for (let i = 0; i < frame.rgba.length; i += 4)
    if (frame.rgba[i] === 255 && frame.rgba[i + 1] === 255 && frame.rgba[i + 2] === 255) return true;
  return false;
}

test("keys reach the run after each button is clicked, and Tab leaves the screen", async () => {
  const page = await session.open(`/index.html?program=korvan4`);
  await page.waitForFunction(() => window.korvanPage.virtualSeconds() > 0.2, null, { polling: 20 });
  for (const button of ["#fullscreen", "#screenshot", "#pause", "input[value=korvan5]"]) {
    await page.click(button);
    if (button === "#fullscreen") {
      await page.waitForFunction(() => document.fullscreenElement !== null, null, { polling: 20 });
      await page.keyboard.press("F11");
      await page.waitForFunction(() => document.fullscreenElement === null, null, { polling: 20 });
    }
    if (button === "#pause") {
      await waitForState(page, "paused");
      await page.keyboard.press("Control+P");  // the key after the button: on again
      await waitForState(page, "playing");
      continue;
    }
    const before = await lastKey(page);
    await page.keyboard.press("a");
    await page.waitForFunction((b) => window.korvanPage.lastKeySeconds() > b, before,
      { polling: 20, timeout: 5000 }).catch(() => assert.fail(`no key after ${button}`));
  }
  // The radio button keeps its choice: the key went to the run, not to the group.
  assert.equal(await page.isChecked("input[value=korvan5]"), true);
  await page.focus("#screen");
  await page.keyboard.press("Tab");
  assert.notEqual(await page.evaluate(() => document.activeElement.id), "screen");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("the touch buttons pause, end korvan4's scroller and stop", async () => {
  const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
  const page = await session.open(`/index.html?program=korvan4`, phone);
  await page.waitForFunction(() => window.korvanPage.virtualSeconds() > 0.3, null, { polling: 20 });
  await page.tap("#pause");
  await waitForState(page, "paused");
  const held = await page.evaluate(() => window.korvanPage.virtualSeconds());
  await page.waitForTimeout(500);
  assert.ok((await page.evaluate(() => window.korvanPage.virtualSeconds())) - held < 0.05);
  await page.tap("#pause");
  await waitForState(page, "playing");
  assert.equal(await lastKey(page), -1);
  await page.tap("#escape");
  await page.waitForFunction(() => window.korvanPage.lastKeySeconds() >= 0, null, { polling: 20 });
  await page.tap("#stop");
  await waitForState(page, "stopped");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("korvan5's last screen stays on view after its end until a key", async () => {
  const page = await session.open(`/index.html?program=korvan5&pace=off`);
  await waitForRunOver(page, 120000);
  assert.equal(await state(page), "ended");
  assert.match(await page.textContent("#status"), /has ended after .* its last screen stays until a key/);
  assert.ok(showsWhite(await pageFrame(page)), "the farewell is not on view");
  await page.waitForTimeout(300);
  assert.ok(showsWhite(await pageFrame(page)), "the farewell did not stay");
  await page.keyboard.press("x");
  await waitForState(page, "closed");
  assert.ok(!showsWhite(await pageFrame(page)), "the farewell stayed after the key");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("index.html opened as a file says to open korvan.html or to serve the folder", async () => {
  const page = await session.browser.newPage();
  await page.goto(pathToFileURL(join(site, "index.html")).href);
  await page.waitForFunction(() => !document.getElementById("status").textContent.startsWith("Loading"),
    null, { polling: 50, timeout: 20000 });
  const said = await page.textContent("#status");
  assert.match(said, /open korvan\.html/);
  assert.match(said, /serve this folder/);
  await page.close();
});
