// The page's vga look: at a screen tall enough, each line of the frame shown as its
// scanlines (bright centres, darker gaps) in the line's own colour on average; the v key
// back to sharp pixels; and sharp, said on the page, on a screen too small for them.
//   node look_test.mjs SITE NATIVE_BUILD
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { before, test } from "node:test";
import { browserName, numbersFile, pageFrame, pictureFile, servedSession,
  waitForRunOver } from "./harness.mjs";

const [site] = process.argv.slice(2);
const fixture = mkdtempSync(join(tmpdir(), "korvan-web-look-"));
const session = servedSession({ "/": site, "/fixture/": fixture }, [fixture]);

before(() => {
  // Pictures of blocks 32 pixels square, each of one colour.
  for (const name of ["ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"])
    writeFileSync(join(fixture, name), pictureFile((x, y) => 16 + ((x >> 5) * 7 + (y >> 5) * 3) % 200));
  writeFileSync(join(fixture, "korvan5.scr"),
    numbersFile(Array.from({ length: 48 }, (_, k) => (k * 37) % 256)));
});

// The page at 1024x900 CSS pixels, each `deviceScaleFactor` screen pixels wide.
async function open(path, deviceScaleFactor) {
  const viewport = { width: 1024, height: 900 };
  // Firefox's driver takes the factor in the viewport, playwright beside it.
  const page = await session.browser.newPage(browserName === "firefox"
    ? { viewport: { ...viewport, deviceScaleFactor } } : { viewport, deviceScaleFactor });
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.goto(session.server.url + path);
  await page.waitForFunction(() => !document.getElementById("start").disabled);
  await page.click("#start");
  page.problems = problems;
  return page;
}

// The screen canvas as drawn: its size and RGBA bytes.
async function screenPixels(page) {
  const s = await page.evaluate(() => {
    const screen = document.getElementById("screen");
    const pixels = screen.getContext("2d").getImageData(0, 0, screen.width, screen.height).data;
    let text = "";
    for (let i = 0; i < pixels.length; i += 0x8000)
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return { width: screen.width, height: screen.height, rgba: btoa(text) };
  });
  return { width: s.width, height: s.height, rgba: Buffer.from(s.rgba, "base64") };
}

const brightness = (image, x, y) => {
  const i = (y * image.width + x) * 4;
  return image.rgba[i] + image.rgba[i + 1] + image.rgba[i + 2];
};

// Whether the frame is one colour within the glow's reach around a pixel.
function uniformAround(frame, x, y) {
  const b = brightness(frame, x, y);
  for (let v = Math.max(0, y - 6); v <= Math.min(frame.height - 1, y + 6); ++v)
    for (let u = Math.max(0, x - 7); u <= Math.min(frame.width - 1, x + 7); ++u)
      if (brightness(frame, u, v) !== b) return false;
  return true;
}

// Per line of the frame in column `column` of the frame: its brightness, the mean of the
// screen's rows that show it and their spread (brightest less darkest).
function linesOnScreen(frame, screen, column) {
  const x = Math.floor((column + 0.5) * screen.width / frame.width);
  const lines = [];
  for (let line = 1; line < frame.height - 1; ++line) {
    const top = Math.ceil(line * screen.height / frame.height);
    const bottom = Math.floor((line + 1) * screen.height / frame.height);
    const values = [];
    for (let y = top; y < bottom; ++y) values.push(brightness(screen, x, y));
    lines.push({
      exact: brightness(frame, column, line),
      mean: values.reduce((a, b) => a + b, 0) / values.length,
      spread: Math.max(...values) - Math.min(...values),
      same: brightness(frame, column, line - 1) === brightness(frame, column, line) &&
        brightness(frame, column, line + 1) === brightness(frame, column, line),
      uniform: uniformAround(frame, column, line),
    });
  }
  return lines;
}

test("vga at twice the pixels: scanlines in each line's colour; v goes back to sharp", async () => {
  const page = await open("/index.html?program=korvan5&until=2&pace=off&look=vga&data=/fixture/", 2);
  await waitForRunOver(page);
  const frame = await pageFrame(page);
  let screen = await screenPixels(page);
  assert.ok(screen.height >= 2 * 2 * frame.height, `a screen ${screen.height} high`);
  const columns = Array.from({ length: frame.width / 4 }, (_, k) => k * 4 + 1);
  // Lines in an area of one colour, bright enough for their beam to show: their rows
  // are scanlines of the line's colour, on average within a few levels of it.
  const inner = columns.flatMap((c) => linesOnScreen(frame, screen, c))
    .filter((l) => l.uniform && l.exact >= 90);
  assert.ok(inner.length >= 20, `${inner.length} lines to look at`);
  for (const l of inner) {
    assert.ok(Math.abs(l.mean - l.exact) <= 3 * 8, `mean ${l.mean} for ${l.exact}`);
    assert.ok(l.spread >= 3, `spread ${l.spread} for ${l.exact}: no scanlines`);
  }
  // Between the scanlines of a line lit in part the screen goes well below its colour.
  const spreads = inner.reduce((sum, l) => sum + l.spread, 0);
  const exact = inner.reduce((sum, l) => sum + l.exact, 0);
  assert.ok(spreads >= exact / 5, `spreads ${spreads} for brightness ${exact}`);
  assert.equal(await page.textContent("#look-note"), "");

  await page.evaluate(() => document.getElementById("screen").focus());
  await page.keyboard.press("v");
  await page.waitForFunction(() => window.korvanPage.look === "sharp");
  await page.waitForTimeout(200);
  screen = await screenPixels(page);
  const sharp = columns.flatMap((c) => linesOnScreen(frame, screen, c)).filter((l) => l.same);
  assert.ok(sharp.every((l) => l.spread === 0), "sharp lines are flat");
  assert.equal(await page.evaluate(() =>
    document.querySelector('input[name="look"][value="sharp"]').checked), true);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("vga on a screen under two lines a scanline is sharp, and the page says so", async () => {
  const page = await open("/index.html?program=korvan4&until=12&pace=off&look=vga", 1);
  await waitForRunOver(page);
  const frame = await pageFrame(page);
  const screen = await screenPixels(page);
  assert.ok(screen.height < 2 * 350, `a screen ${screen.height} high`);
  const lines = linesOnScreen(frame, screen, Math.floor(frame.width / 2)).filter((l) => l.same);
  assert.ok(lines.every((l) => l.spread === 0), "sharp lines are flat");
  assert.match(await page.textContent("#look-note"), /sharp at this size/);
  await page.close();
});
