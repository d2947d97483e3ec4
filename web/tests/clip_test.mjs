// The page's Clip against the native build: its link opens the range (the frame at t= and
// the one at end= are korvan-record's), and its GIF, made in the browser, is the range: a
// looping GIF whose delays add up to it, whose first and last pictures are the recorder's
// frames at its ends enlarged, with the keys typed in the page. Prints how long each
// 10-second GIF took (the benchmark measures it too).
//   node clip_test.mjs SITE NATIVE_BUILD
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { decodeGif } from "./gif.mjs";
import { browserName, frameDifference, pageFrame, recordedFrame, servedSession,
  waitForRunOver } from "./harness.mjs";

const [site, nativeBuild] = process.argv.slice(2);
const session = servedSession({ "/": site });

const dotsPerSecond = 25175000, refresh = 800 * 449;
const momentOf = (seconds) => Math.floor(Math.round(seconds * dotsPerSecond) / refresh) * refresh;
const secondsOf = (dots) => (dots / dotsPerSecond).toFixed(9);
const inAddress = (seconds) => (Math.ceil(seconds * 1000 - 1e-6) / 1000).toFixed(3);

// The native frame as the clip's GIF shows it: enlarged by a whole number with nearest to
// about 640 wide, or fitted into a GIF of another frame's size, centred on black.
function enlarged(native, width, height) {
  const fit = Math.min(width / native.width, height / native.height);
  const w = Math.min(width, Math.round(native.width * fit)), h = Math.min(height, Math.round(native.height * fit));
  const left = Math.floor((width - w) / 2), top = Math.floor((height - h) / 2);
  const out = Buffer.alloc(width * height * 4);
  for (let i = 3; i < out.length; i += 4) out[i] = 255;
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const from = (Math.floor((y * native.height) / h) * native.width + Math.floor((x * native.width) / w)) * 4;
      native.rgba.copy(out, ((top + y) * width + left + x) * 4, from, from + 4);
    }
  return { width, height, rgba: out };
}
const pictureOf = (gif, picture) =>
  ({ width: gif.width, height: gif.height, rgba: Buffer.from(gif.pictures[picture].screen) });

async function clipOf(page) {
  const made = await page.evaluate(() => window.korvanPage.clip());
  assert.ok(made, "the page made no clip");
  return { ...made, gif: decodeGif(Buffer.from(made.gif, "base64")) };
}

// The GIF of the range: loops, lasts the range within a tick of 2 cs, begins and ends with
// the recorder's frames.
function expectRange(made, program, keys = []) {
  const { gif } = made;
  assert.ok(gif.loops, "the loop extension");
  const from = Math.round(made.from * dotsPerSecond), until = Math.round(made.until * dotsPerSecond);
  assert.equal(from, momentOf(made.from), "the range begins at a refresh");
  const centiseconds = gif.pictures.reduce((sum, p) => sum + p.delay, 0);
  assert.ok(Math.abs(centiseconds - ((until - from) / dotsPerSecond) * 100) <= 2,
    `${centiseconds} cs for ${made.from} to ${made.until} s`);
  assert.ok(gif.pictures.length > 1, `${gif.pictures.length} pictures`);
  const ends = [[0, from, "the first picture"], [gif.pictures.length - 1, until, "the last picture"]];
  for (const [picture, dots, what] of ends) {
    const native = recordedFrame(nativeBuild, program, secondsOf(dots), { keys });
    assert.equal(frameDifference(pictureOf(gif, picture), enlarged(native, gif.width, gif.height)), null,
      `${what}, at ${secondsOf(dots)} s`);
  }
}

for (const [program, end] of [["korvan5", 45], ["korvan4", 16], ["korvan4", 4]]) {
  test(`${program} stopped at ${end} s: the Clip's link and its GIF are the range`, async () => {
    const page = await session.open(`/index.html?program=${program}&t=${end}&end=${end}`);
    await waitForRunOver(page);
    const made = await clipOf(page);
    const ms = await page.evaluate(() => window.korvanPage.clipTiming.lastClipMs);
    console.log(`# ${browserName}: the GIF of ${program} ${made.from.toFixed(2)} to ` +
      `${made.until.toFixed(2)} s: ${ms.toFixed(0)} ms, ${made.gif.pictures.length} pictures, ` +
      `${made.gif.width}x${made.gif.height}`);
    // The last 10 seconds shown, never before the start.
    assert.equal(Math.round(made.until * dotsPerSecond), momentOf(end));
    assert.equal(Math.round(made.from * dotsPerSecond), momentOf(Math.max(0, made.until - 10)));
    expectRange(made, program);
    assert.equal(made.keys, "");
    assert.deepEqual(page.problems, []);
    await page.close();

    const link = new URL(made.link);
    assert.equal(link.searchParams.get("program"), program);
    assert.equal(link.searchParams.get("t"), inAddress(made.from));
    assert.equal(link.searchParams.get("end"), inAddress(made.until));
    // The link as it is stops at the range's end; without its end= stopped at its t=, it
    // shows the range's first frame.
    for (const [address, dots] of [[link.search, momentOf(end)],
      [link.search.replace(/end=[^&]*/, `end=${link.searchParams.get("t")}`), Math.round(made.from * dotsPerSecond)]]) {
      const opened = await session.open(`${link.pathname}${address}`);
      await waitForRunOver(opened);
      assert.equal(frameDifference(await pageFrame(opened), recordedFrame(nativeBuild, program, secondsOf(dots))),
        null, `${address}: at ${secondsOf(dots)} s`);
      await opened.close();
    }
  });
}

test("the Clip of korvan4 after an Esc in the scroller has the Esc in its GIF", async () => {
  const page = await session.open("/index.html?program=korvan4&t=3");
  await page.waitForFunction(() => window.korvanPage.virtualSeconds() >= 4, null, { polling: 10 });
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => window.korvanPage.lastKeySeconds() >= 0, null, { polling: 10 });
  const keyTime = await page.evaluate(() => window.korvanPage.lastKeySeconds());
  await page.waitForFunction((t) => window.korvanPage.virtualSeconds() >= t + 4, keyTime, { polling: 10 });
  await page.keyboard.press("Control+p");
  await page.waitForFunction(() => window.korvanPage.state === "paused", null, { polling: 10 });
  const made = await clipOf(page);
  const escAt = Math.round(keyTime * dotsPerSecond);
  assert.equal(made.keys, `${escAt}:1b`);
  expectRange(made, "korvan4", [`${keyTime.toFixed(9)}:27`]);
  // Without the Esc the range would end otherwise: the scroller still on.
  const native = recordedFrame(nativeBuild, "korvan4", made.until.toFixed(9));
  assert.notEqual(frameDifference(pictureOf(made.gif, made.gif.pictures.length - 1),
    enlarged(native, made.gif.width, made.gif.height)), null);
  // The run on view went on untouched: still paused at its moment.
  assert.equal(await page.evaluate(() => window.korvanPage.state), "paused");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("the Clip button downloads the GIF and tells the link", async () => {
  const page = await session.open("/index.html?program=korvan4&t=6&end=6");
  await waitForRunOver(page);
  const [download] = await Promise.all([page.waitForEvent("download", { timeout: 60000 }),
    page.click("#clip")]);
  assert.match(download.suggestedFilename(), /^korvan4-\d{8}-\d{6}\.gif$/);
  const folder = mkdtempSync(join(tmpdir(), "korvan-web-clip-"));
  try {
    await download.saveAs(join(folder, "clip.gif"));
    const gif = decodeGif(readFileSync(join(folder, "clip.gif")));
    assert.ok(gif.loops && gif.pictures.length > 1, `${gif.pictures.length} pictures`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("Clip of"),
    null, { polling: 20 });
  const status = await page.evaluate(() => document.getElementById("status").textContent);
  assert.match(status, /^Clip of 0:00\.00 to 0:05\.9\d saved as korvan4-\d{8}-\d{6}\.gif; link( copied)?: http/);
  await page.close();
});
