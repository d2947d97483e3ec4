// The <korvan-player> element against the native build: two players and a frame on one
// page each show at once the frame `korvan-record --until START` records; the one in view
// plays at the wall clock's pace and the one out of view holds; reduced motion waits for
// the play button; loop comes back to the frame at start; the player from file://; bad
// attributes say so in the box and warn, nothing more.
//   node player_test.mjs SITE NATIVE_BUILD
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { launchFirefox } from "./firefox.mjs";
import { browserName, firefoxPath, frameDifference, numbersFile, pictureFile, recordedFrame,
  servedSession } from "./harness.mjs";

const [site, nativeBuild] = process.argv.slice(2);
const fixture = mkdtempSync(join(tmpdir(), "korvan-player-"));
const session = servedSession({ "/": site, "/fixture/": fixture }, [fixture]);

// A moment as the timeline takes it: the last refresh at or before a time.
const dotsPerSecond = 25175000, refresh = 800 * 449;
const momentSeconds = (seconds) =>
  ((Math.floor(Math.round(seconds * dotsPerSecond) / refresh) * refresh) / dotsPerSecond).toFixed(9);
const recorded = (program, start) => recordedFrame(nativeBuild, program, momentSeconds(start));
const decoded = (f) => ({ width: f.width, height: f.height, rgba: Buffer.from(f.rgba, "base64") });

// A page of players: the moments each shows are kept with their frames, from the first.
function writeFixture(name, body) {
  writeFileSync(join(fixture, name), `<!doctype html>
<meta charset="utf-8">
<link rel="icon" href="data:,">
<style>body { margin: 0; } korvan-player { width: 400px; } .far { height: 3000px; }</style>
<script>
  window.moments = {};
  document.addEventListener("korvan-moment", (event) => {
    const player = event.target;
    (window.moments[player.id] ??= []).push({ seconds: event.detail.seconds,
      frame: player.frame(), at: performance.now() });
  });
</script>
${body}`);
}

// Opens a page; what reaches its console beyond a warning, and its uncaught errors, are
// its problems.
async function open(address, { reducedMotion = false, browser = session.browser,
  viewport = { width: 1024, height: 900 } } = {}) {
  const page = await browser.newPage({ viewport });
  page.problems = [];
  page.warnings = [];
  page.on("pageerror", (error) => page.problems.push(String(error)));
  page.on("console", (message) => {
    const type = message.type();
    if (type === "warning" || type === "warn") page.warnings.push(message.text());
    else if (type === "error") page.problems.push(message.text());
  });
  // Firefox's driver has no emulation of it: that browser is started with the preference.
  if (reducedMotion && browserName !== "firefox") await page.emulateMedia({ reducedMotion: "reduce" });
  await page.goto(address.startsWith("file:") ? address : session.server.url + address);
  return page;
}

const momentsOf = (page, id) => page.evaluate((id) => window.moments[id]?.length ?? 0, id);
async function waitForMoments(page, id, count, timeout = 30000) {
  await page.waitForFunction(({ id, count }) => (window.moments[id]?.length ?? 0) >= count,
    { id, count }, { polling: 20, timeout });
}
const shownMoment = async (page, id, n) =>
  decoded(await page.evaluate(({ id, n }) => window.moments[id][n].frame, { id, n }));

// How far each player's run went in about 2 s of wall time, against that wall time.
async function advances(page, ids) {
  return page.evaluate(async (ids) => {
    const players = ids.map((id) => document.getElementById(id));
    const before = players.map((p) => p.virtualSeconds), began = performance.now();
    await new Promise((done) => setTimeout(done, 2000));
    const wall = (performance.now() - began) / 1000;
    return { wall, advanced: players.map((p, i) => p.virtualSeconds - before[i]) };
  }, ids);
}

test("two players and a frame: the frame at start at once; only the one in view plays", async () => {
  writeFixture("two.html", `
<korvan-player id="near" program="korvan5" start="20"></korvan-player>
<div class="far"></div>
<korvan-player id="far" program="korvan4" start="5"></korvan-player>
<iframe id="frame" src="/embed.html?program=korvan4&start=18.2" width="400" height="300"></iframe>
<script src="/korvan-player.js"></script>`);
  const page = await open("/fixture/two.html");
  await waitForMoments(page, "near", 1);
  await waitForMoments(page, "far", 1);
  const inFrame = () => page.evaluate(() => {
    const player = document.getElementById("frame").contentDocument?.querySelector("korvan-player");
    return player && player.momentsShown > 0 ? player.frame() : null;
  });
  await page.waitForFunction(() => {
    const player = document.getElementById("frame").contentDocument?.querySelector("korvan-player");
    return player && player.momentsShown > 0;
  }, null, { polling: 20, timeout: 30000 });
  assert.equal(frameDifference(await shownMoment(page, "near", 0), recorded("korvan5", 20)), null,
    "the player in view");
  // Those out of view hold at their start: their frame is still the one of the moment.
  const far = decoded(await page.evaluate(() => document.getElementById("far").frame()));
  assert.equal(frameDifference(far, recorded("korvan4", 5)), null, "the player out of view");
  assert.equal(frameDifference(decoded(await inFrame()), recorded("korvan4", 18.2)), null,
    "the player in the frame");

  let { wall, advanced } = await advances(page, ["near", "far"]);
  assert.ok(Math.abs(advanced[0] - wall) < 0.25 * wall, `in view: ${advanced[0]} s in ${wall} s`);
  assert.equal(advanced[1], 0, "out of view");
  // Scrolled: the other one plays and the first one holds.
  await page.evaluate(() => document.getElementById("far").scrollIntoView());
  await page.waitForTimeout(300);
  ({ wall, advanced } = await advances(page, ["near", "far"]));
  assert.equal(advanced[0], 0, "scrolled out of view");
  assert.ok(Math.abs(advanced[1] - wall) < 0.25 * wall, `scrolled into view: ${advanced[1]} s in ${wall} s`);

  // Each has its own module: the memory of one player.
  const heaps = await page.evaluate(() =>
    ["near", "far"].map((id) => document.getElementById(id).heapBytes));
  console.log(`# each player's module memory: ${heaps.map((b) => (b / 1048576).toFixed(1)).join(", ")} MiB`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("with reduced motion nothing moves before the play button; it plays after", async (t) => {
  writeFixture("still.html", `
<korvan-player id="still" program="korvan5" start="20"></korvan-player>
<script src="/korvan-player.js"></script>`);
  const browser = browserName === "firefox"
    ? await launchFirefox(firefoxPath(), { "ui.prefersReducedMotion": 1 }) : session.browser;
  t.after(() => browser !== session.browser && browser.close());
  const page = await open("/fixture/still.html", { reducedMotion: true, browser });
  assert.ok(await page.evaluate(() => matchMedia("(prefers-reduced-motion: reduce)").matches));
  await waitForMoments(page, "still", 1);
  const button = () => page.evaluate(() =>
    !document.getElementById("still").shadowRoot.querySelector(".play").hidden);
  assert.ok(await button(), "the play button is shown");
  const { advanced } = await advances(page, ["still"]);
  assert.equal(advanced[0], 0, "before the play button");
  const now = decoded(await page.evaluate(() => document.getElementById("still").frame()));
  assert.equal(frameDifference(now, recorded("korvan5", 20)), null, "the still frame");
  await page.evaluate(() => document.getElementById("still").shadowRoot.querySelector(".play").click());
  assert.ok(!(await button()), "the play button is gone");
  const after = await advances(page, ["still"]);
  assert.ok(after.advanced[0] > 0.5 * after.wall, `after the play button: ${after.advanced[0]} s`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

// (program, start, end, the length of a pass): a range, and the program's end.
const loops = [["korvan4", 5, 7, 2], ["korvan5", 50, null, 1.47]];
for (const [program, start, end, length] of loops) {
  test(`loop ${end === null ? "to the program's end" : "with a range"} comes back to the frame at start`, async () => {
    writeFixture("loop.html", `
<korvan-player id="loop" program="${program}" start="${start}" ${end === null ? "" : `end="${end}"`} loop>
</korvan-player>
<script src="/korvan-player.js"></script>`);
    const page = await open("/fixture/loop.html");
    await waitForMoments(page, "loop", 2);
    const expected = recorded(program, start);
    assert.equal(frameDifference(await shownMoment(page, "loop", 0), expected), null, "the first pass");
    assert.equal(frameDifference(await shownMoment(page, "loop", 1), expected), null, "the second pass");
    const passes = await page.evaluate(() => window.moments.loop.map((m) => m.at));
    const took = (passes[1] - passes[0]) / 1000;
    assert.ok(took > 0.75 * length && took < length + 2, `a pass of ${length} s took ${took} s`);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test("data= plays the site's own data files", async () => {
  const folder = join(fixture, "data");
  mkdirSync(folder);
  writeFileSync(join(folder, "scape.pic"), pictureFile((x, y) => (x ^ y) % 255));
  writeFileSync(join(folder, "ice.map"),
    numbersFile(Array.from({ length: 255 * 3 }, (_, k) => (k * 5) % 64)));
  writeFileSync(join(folder, "korvan4.txt"),
    numbersFile(Array.from({ length: 60 }, (_, k) => (k * 11) % 256)));
  writeFixture("data.html", `
<korvan-player id="own" program="korvan4" start="2" data="data"></korvan-player>
<script src="/korvan-player.js"></script>`);
  const page = await open("/fixture/data.html");
  await waitForMoments(page, "own", 1);
  const expected = recordedFrame(nativeBuild, "korvan4", momentSeconds(2), { data: folder });
  assert.equal(frameDifference(await shownMoment(page, "own", 0), expected), null);
  assert.ok(frameDifference(expected, recorded("korvan4", 2)) !== null, "the data are not the bundled");
  await page.close();
});

test("the player from file://", async () => {
  const folder = mkdtempSync(join(fixture, "file-"));
  copyFileSync(join(site, "korvan-player.js"), join(folder, "korvan-player.js"));
  writeFileSync(join(folder, "index.html"), `<!doctype html>
<meta charset="utf-8">
<link rel="icon" href="data:,">
<script>
  window.moments = {};
  document.addEventListener("korvan-moment", (event) => {
    (window.moments[event.target.id] ??= []).push({ frame: event.target.frame() });
  });
</script>
<korvan-player id="local" program="korvan4" start="3" style="width: 400px"></korvan-player>
<script src="korvan-player.js"></script>`);
  const page = await open(`file://${join(folder, "index.html")}`);
  await waitForMoments(page, "local", 1);
  assert.equal(frameDifference(await shownMoment(page, "local", 0), recorded("korvan4", 3)), null);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("bad attributes: a line in the box and a warning, nothing thrown", async () => {
  const cases = [["program", 'program="korvan9"'], ["negative", 'start="-1"'],
    ["word", 'start="soon"'], ["backwards", 'start="10" end="5"'], ["empty", 'end=""'], ["look", 'look="neon"']];
  writeFixture("bad.html", cases.map(([id, attributes]) =>
    `<korvan-player id="${id}" ${attributes}></korvan-player>`).join("\n") +
    '\n<korvan-player id="good" program="korvan4" start="1"></korvan-player>' +
    '\n<script src="/korvan-player.js"></script>');
  const page = await open("/fixture/bad.html");
  await waitForMoments(page, "good", 1);
  for (const [id] of cases) {
    const shown = await page.evaluate((id) => {
      const player = document.getElementById(id);
      const message = player.shadowRoot.querySelector(".message");
      return { text: message.hidden ? "" : message.textContent, height: message.scrollHeight,
        frame: player.frame().width, state: player.state };
    }, id);
    assert.match(shown.text, /^korvan-player: [^\n]+\.$/, id);
    assert.equal(shown.frame, 0, `${id}: nothing played`);
    assert.equal(shown.state, "failed", id);
  }
  assert.equal(page.warnings.filter((w) => w.startsWith("korvan-player: ")).length, cases.length,
    page.warnings.join("\n"));
  assert.deepEqual(page.problems, []);
  // A mended attribute plays.
  await page.evaluate(() => document.getElementById("program").setAttribute("program", "korvan5"));
  await page.waitForFunction(() => document.getElementById("program").frame().width > 0, null,
    { polling: 20, timeout: 30000 });
  await page.close();
});

test("keys go to the focused player only: Esc ends its korvan4 scroller, Ctrl+P pauses it, F11", async () => {
  writeFixture("keys.html", `
<korvan-player id="typed" program="korvan4" start="1.5" end="6"></korvan-player>
<korvan-player id="other" program="korvan4" start="1.5" end="6"></korvan-player>
<script src="/korvan-player.js"></script>`);
  const page = await open("/fixture/keys.html");
  await waitForMoments(page, "typed", 1);
  await waitForMoments(page, "other", 1);
  await page.waitForFunction(() => document.getElementById("typed").virtualSeconds > 2, null,
    { polling: 10 });
  await page.click("#typed");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => document.getElementById("typed").lastKeySeconds >= 0, null,
    { polling: 10 });
  const keyTime = await page.evaluate(() => document.getElementById("typed").lastKeySeconds);
  await page.waitForFunction(() => ["typed", "other"].every((id) =>
    document.getElementById(id).state === "stopped"), null, { polling: 50, timeout: 30000 });
  assert.equal(await page.evaluate(() => document.getElementById("other").lastKeySeconds), -1);
  const frameOf = async (id) => decoded(await page.evaluate((id) => document.getElementById(id).frame(), id));
  const typed = recordedFrame(nativeBuild, "korvan4", 6, { keys: [`${keyTime.toFixed(9)}:27`] });
  assert.equal(frameDifference(await frameOf("typed"), typed), null, `Esc at ${keyTime} s`);
  assert.equal(frameDifference(await frameOf("other"), recordedFrame(nativeBuild, "korvan4", 6)), null);
  assert.ok(frameDifference(typed, recordedFrame(nativeBuild, "korvan4", 6)) !== null);

  // A viewer's key: Ctrl+P pauses the focused one's run again from its start.
  await page.evaluate(() => document.getElementById("other").shadowRoot.querySelector(".play").click());
  await page.evaluate(() => document.getElementById("typed").shadowRoot.querySelector(".play").click());
  await waitForMoments(page, "typed", 2);
  await page.keyboard.press("Control+P");
  await page.waitForFunction(() => document.getElementById("typed").state === "paused", null,
    { polling: 10 });
  const { advanced } = await advances(page, ["typed", "other"]);
  assert.equal(advanced[0], 0, "paused");
  assert.ok(advanced[1] > 1, `the other plays on: ${advanced[1]} s`);
  // F11: the focused player fills the screen, and comes back.
  await page.keyboard.press("F11");
  await page.waitForFunction(() => document.fullscreenElement?.id === "typed", null,
    { polling: 10, timeout: 10000 });
  await page.keyboard.press("F11");
  await page.waitForFunction(() => document.fullscreenElement === null, null,
    { polling: 10, timeout: 10000 });
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("look=vga: the scanlines where the box is high enough, sharp pixels below it and after v", async (t) => {
  // Pictures of blocks 32 pixels square, each of one colour, shown from 2 s on.
  const folder = join(fixture, "blocks");
  mkdirSync(folder);
  for (const name of ["ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"])
    writeFileSync(join(folder, name), pictureFile((x, y) => 16 + ((x >> 5) * 7 + (y >> 5) * 3) % 200));
  writeFileSync(join(folder, "korvan5.scr"),
    numbersFile(Array.from({ length: 48 }, (_, k) => (k * 37) % 256)));
  writeFixture("look.html", `
<style>#vga, #sharp { width: 1100px; }</style>
<korvan-player id="vga" program="korvan5" start="2" end="2" data="blocks" look="vga"></korvan-player>
<korvan-player id="sharp" program="korvan5" start="2" end="2" data="blocks"></korvan-player>
<korvan-player id="small" program="korvan5" start="2" end="2" data="blocks" look="vga" style="width: 400px">
</korvan-player>
<script src="/korvan-player.js"></script>`);
  const page = await open("/fixture/look.html", { viewport: { width: 1280, height: 1000 } });
  const ids = ["vga", "sharp", "small"];
  for (const id of ids) await waitForMoments(page, id, 1);
  if (!(await page.evaluate(() => !!document.getElementById("vga").lookAvailable))) {
    t.skip("this module has no vga look");
    await page.close();
    return;
  }
  // Wait for the screens to be drawn after the moment.
  await page.waitForTimeout(300);
  // Per player: the largest spread of the screen's rows within one line of the frame,
  // where the frame is one colour over 7 lines and 5 columns around.
  const measure = () => page.evaluate((ids) => ids.map((id) => {
    const player = document.getElementById(id);
    const f = player.frame(), rgba = Uint8Array.from(atob(f.rgba), (c) => c.charCodeAt(0));
    const screen = player.shadowRoot.querySelector("canvas");
    const pixels = screen.getContext("2d").getImageData(0, 0, screen.width, screen.height).data;
    const at = (data, width, u, v) => { const i = (v * width + u) * 4; return data[i] + data[i + 1] + data[i + 2]; };
    let widest = 0, lines = 0;
    for (let column = 2; column < f.width - 2; column += 4) {
      const x = Math.floor((column + 0.5) * screen.width / f.width);
      for (let line = 4; line < f.height - 4; ++line) {
        const b = at(rgba, f.width, column, line);
        let uniform = b > 60;
        for (let v = line - 3; v <= line + 3 && uniform; ++v)
          for (let u = column - 2; u <= column + 2; ++u) if (at(rgba, f.width, u, v) !== b) uniform = false;
        if (!uniform) continue;
        ++lines;
        const top = Math.ceil(line * screen.height / f.height);
        const bottom = Math.floor((line + 1) * screen.height / f.height);
        const values = [];
        for (let y = top; y < bottom; ++y) values.push(at(pixels, screen.width, x, y));
        widest = Math.max(widest, Math.max(...values) - Math.min(...values));
      }
    }
    return { widest, lines };
  }), ids);
  const spreads = await measure();
  assert.ok(spreads.every((s) => s.lines > 100), JSON.stringify(spreads));
  assert.ok(spreads[0].widest > 30, `the vga look's rows within a line differ: ${spreads[0].widest}`);
  assert.equal(spreads[1].widest, 0, "sharp pixels");
  assert.equal(spreads[2].widest, 0, "vga in a box too low for it: sharp");
  // v on the focused player: sharp.
  await page.click("#vga");
  await page.keyboard.press("v");
  await page.waitForTimeout(300);
  assert.equal((await measure())[0].widest, 0, "after v");
  // The data files the folder does not have are the browser's 404s, nothing more.
  assert.deepEqual(page.problems.filter((p) => !p.includes("404")), []);
  await page.close();
});
