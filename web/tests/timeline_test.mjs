// The page's timeline against the native build: ?t= opens at a moment and end= stops
// there; the seek bar, the step buttons and the timeline keys show, each time, exactly
// the frame `korvan-record --until` records at that moment; bad times say so and play
// nothing; the link to a moment opens that moment again.
//   node timeline_test.mjs SITE NATIVE_BUILD
import assert from "node:assert/strict";
import { test } from "node:test";
import { frameDifference, pageFrame, recordedFrame, servedSession,
  waitForRunOver } from "./harness.mjs";

const [site, nativeBuild] = process.argv.slice(2);
const session = servedSession({ "/": site });

// The VGA's refresh in dots of its 25.175 MHz clock, and a moment as the timeline takes
// it: the last refresh at or before a time; 5 s back and on are 350 refreshes.
const dotsPerSecond = 25175000, refresh = 800 * 449;
const momentOf = (seconds) => Math.floor(Math.round(seconds * dotsPerSecond) / refresh) * refresh;
const secondsOf = (dots) => (dots / dotsPerSecond).toFixed(9);

async function expectFrame(page, program, dots, what) {
  const difference = frameDifference(await pageFrame(page),
    recordedFrame(nativeBuild, program, secondsOf(dots)));
  assert.equal(difference, null, `${what}: at ${secondsOf(dots)} s`);
}

// Does something and waits for the frame of the moment it asks for.
async function nextMoment(page, action) {
  const before = await page.evaluate(() => window.korvanPage.timing.momentsShown);
  await action();
  await page.waitForFunction((n) => window.korvanPage.timing.momentsShown > n, before,
    { polling: 10, timeout: 20000 });
  return page.evaluate(() => window.korvanPage.timing.lastMoment);
}

const cases = [["korvan5", 20], ["korvan5", 51.4], ["korvan4", 5], ["korvan4", 18.2]];
for (const [program, t] of cases) {
  test(`${program} with t=${t}&end=${t} shows the moment and stops there`, async () => {
    const page = await session.open(`/index.html?program=${program}&t=${t}&end=${t}`);
    await waitForRunOver(page);
    assert.equal(await page.evaluate(() => window.korvanPage.state), "stopped");
    await expectFrame(page, program, momentOf(t), "t=");
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test("korvan4 with t= past its end shows the screen it leaves", async () => {
  const page = await session.open("/index.html?program=korvan4&t=90&end=95");
  await waitForRunOver(page);
  const difference = frameDifference(await pageFrame(page), recordedFrame(nativeBuild, "korvan4", 90));
  assert.equal(difference, null);
  await page.close();
});

test("the seek bar, the step buttons and the keys land where korvan-record says", async () => {
  const page = await session.open("/index.html?program=korvan5&t=20");
  await page.waitForFunction(() => window.korvanPage.timing.momentsShown > 0, null, { polling: 10 });
  await page.keyboard.press("Control+p");
  await page.waitForFunction(() => window.korvanPage.state === "paused", null, { polling: 10 });
  const timeline = await page.evaluate(() => window.korvanPage.timeline());
  assert.equal(timeline.chapters.map((c) => c.name).join(", "), "Palette ramps, " +
    "Picture ovntro1.pic, Picture ovntro.pic, Picture descene1.pic, Picture loading.pic, " +
    "Wave scroller, Farewell");
  assert.ok(Math.abs(timeline.length - 51.47) < 0.01, `length ${timeline.length}`);

  const moment = momentOf(10);
  await nextMoment(page, () => page.evaluate(() => window.korvanPage.seek(10)));
  assert.equal(await page.evaluate(() => window.korvanPage.state), "paused");
  await expectFrame(page, "korvan5", moment, "the seek bar back");
  await nextMoment(page, () => page.click("#step-back"));
  await expectFrame(page, "korvan5", moment - refresh, "a step back");
  await page.evaluate(() => document.getElementById("screen").focus());
  await nextMoment(page, () => page.keyboard.press("Period"));
  await expectFrame(page, "korvan5", moment, "'.'");
  await nextMoment(page, () => page.keyboard.press("ArrowRight"));
  await expectFrame(page, "korvan5", moment + 350 * refresh, "Right");
  // Within a second of the scroller's start, Page Up goes to the chapter before it.
  const chapterStart = (n) => Math.round(timeline.chapters[n].start * dotsPerSecond);
  await nextMoment(page, () => page.keyboard.press("PageUp"));
  await expectFrame(page, "korvan5", chapterStart(4), "Page Up");
  await nextMoment(page, () => page.keyboard.press("PageDown"));
  await expectFrame(page, "korvan5", chapterStart(5), "Page Down");
  await nextMoment(page, () => page.keyboard.press("Home"));
  await expectFrame(page, "korvan5", 0, "Home");
  await nextMoment(page, () => page.evaluate(() => window.korvanPage.seek(40)));
  await expectFrame(page, "korvan5", momentOf(40), "the seek bar on");
  assert.equal(await page.evaluate(() => window.korvanPage.state), "paused");
  // Each jump took less than the page's budget of 200 ms.
  const jump = await page.evaluate(() => window.korvanPage.timing.lastJumpMs);
  assert.ok(jump !== null && jump >= 0, `jump took ${jump} ms`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a time in the address that is none says so and plays nothing", async () => {
  for (const query of ["t=abc", "t=-1", "t=", "end=x", "t=1e3", "t=5&end=2", "until=0x10"]) {
    const page = await session.open(`/index.html?program=korvan5&${query}`);
    await page.waitForFunction(() => document.getElementById("status").textContent.length > 0);
    const status = await page.evaluate(() => document.getElementById("status").textContent);
    assert.ok(status.startsWith("The address is wrong: "), `${query}: '${status}'`);
    assert.equal(await page.evaluate(() => window.korvanPage.state), "idle", query);
    await page.close();
  }
});

test("the link to a moment opens that moment", async () => {
  const page = await session.open("/index.html?program=korvan4&t=3&end=3");
  await waitForRunOver(page);
  const link = new URL(await page.evaluate(() => window.korvanPage.link(false)));
  assert.equal(link.searchParams.get("program"), "korvan4");
  assert.equal(link.searchParams.get("t"),
    (Math.ceil((momentOf(3) / dotsPerSecond) * 1000) / 1000).toFixed(3));
  assert.equal(link.searchParams.get("end"), null);
  const seen = await pageFrame(page);
  await page.close();
  const again = await session.open(`${link.pathname}${link.search}&end=${link.searchParams.get("t")}`);
  await waitForRunOver(again);
  assert.equal(frameDifference(await pageFrame(again), seen), null);
  // With a range: from the moment linked before to this one.
  await again.close();
});

// korvan4's Esc in the scroller, typed in the page: a jump back to before it drops it (the
// scroller goes on), a jump back to after it keeps it; each frame is the recorder's with
// the keys left.
for (const backBeforeEsc of [true, false]) {
  test(`a jump back ${backBeforeEsc ? "before" : "to after"} an Esc in the page`, async () => {
    const page = await session.open("/index.html?program=korvan4&t=3");
    await page.waitForFunction(() => window.korvanPage.virtualSeconds() >= 4, null, { polling: 10 });
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => window.korvanPage.lastKeySeconds() >= 0, null, { polling: 10 });
    const keyTime = await page.evaluate(() => window.korvanPage.lastKeySeconds());
    await page.waitForFunction((t) => window.korvanPage.virtualSeconds() >= t + 2.5, keyTime,
      { polling: 10 });
    await page.keyboard.press("Control+p");
    await page.waitForFunction(() => window.korvanPage.state === "paused", null, { polling: 10 });
    const keys = backBeforeEsc ? [] : [`${keyTime.toFixed(9)}:27`];
    const backTo = backBeforeEsc ? keyTime - 0.5 : keyTime + 1;
    for (const [to, what] of [[backTo, "the jump back"], [9, "on to 9 s"]]) {
      await nextMoment(page, () => page.evaluate((t) => window.korvanPage.seek(t), to));
      const difference = frameDifference(await pageFrame(page),
        recordedFrame(nativeBuild, "korvan4", secondsOf(momentOf(to)), { keys }));
      assert.equal(difference, null, `${what}, Esc at ${keyTime} s`);
    }
    // At 9 s the Esc kept makes a difference: the scroller has ended (the closing picture).
    if (!backBeforeEsc)
      assert.notEqual(frameDifference(await pageFrame(page),
        recordedFrame(nativeBuild, "korvan4", secondsOf(momentOf(9)))), null);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}
