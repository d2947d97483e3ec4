// Frame for frame against the native build: the page, run unpaced to a virtual time,
// shows on its canvas exactly the pixels of the last frame that `korvan-record --until`
// records at that time, on the bundled data and on small data of the test's own, its
// clock standing at that time; and the single file does the same from file://.
//   node frames_test.mjs SITE NATIVE_BUILD
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { before, test } from "node:test";
import { pathToFileURL } from "node:url";
import { frameDifference, numbersFile, pageFrame, pictureFile, recordedFrame, servedSession,
  startPage, waitForRunOver } from "./harness.mjs";

const [site, nativeBuild] = process.argv.slice(2);
const fixture = mkdtempSync(join(tmpdir(), "korvan-web-fixture-"));
const session = servedSession({ "/": site, "/fixture/": fixture }, [fixture]);

before(() => {
  // Pictures of stripes and gradients, short scroll data and a palette map of ramps.
  const names = ["ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"];
  names.forEach((name, n) =>
    writeFileSync(join(fixture, name), pictureFile((x, y) => x / 8 + y * (n + 1) + 40 * n)));
  writeFileSync(join(fixture, "korvan5.scr"),
    numbersFile(Array.from({ length: 48 }, (_, k) => (k * 37) % 256)));
  writeFileSync(join(fixture, "ice.map"),
    numbersFile(Array.from({ length: 255 * 3 }, (_, k) => (k * 5) % 64)));
  writeFileSync(join(fixture, "scape.pic"), pictureFile((x, y) => (x ^ y) % 255));
  writeFileSync(join(fixture, "later.pic"), pictureFile((x, y) => (x + 2 * y) % 255));
  writeFileSync(join(fixture, "korvan4.txt"),
    numbersFile(Array.from({ length: 60 }, (_, k) => (k * 11) % 256)));
});

// (program, virtual time, data): in each phase, and past the end (the screen the
// program leaves).
const cases = [
  ["korvan5", 0.5, null], ["korvan5", 10, null], ["korvan5", 30, null], ["korvan5", 60, null],
  ["korvan4", 10, null], ["korvan4", 18, null], ["korvan4", 20.5, null], ["korvan4", 30, null],
  ["korvan5", 2, fixture], ["korvan5", 40, fixture], ["korvan4", 1, fixture],
  ["korvan4", 30, fixture],
  // The program ends between the time and the next refresh: the stop comes first. A time
  // below one refresh: the start-up screen.
  ["korvan4", 20.95, null], ["korvan4", 0.005, null], ["korvan5", 0.005, fixture],
];

for (const [program, until, data] of cases) {
  test(`${program} at ${until} s on ${data ? "the test's data" : "the bundled data"}`, async () => {
    const page = await session.open(`/index.html?program=${program}&until=${until}&pace=off` +
      (data ? "&data=/fixture/" : ""));
    await waitForRunOver(page);
    const difference = frameDifference(await pageFrame(page),
      recordedFrame(nativeBuild, program, until, { data: data || join(nativeBuild, "data") }));
    assert.equal(difference, null);
    // The clock stands where the run stopped, never past the time.
    const seconds = await page.evaluate(() => window.korvanPage.virtualSeconds());
    assert.ok(seconds <= until, `the clock reads ${seconds} s after a stop at ${until} s`);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test("the single file from file:// shows the same", async () => {
  const page = await startPage(session.browser,
    pathToFileURL(join(site, "korvan.html")).href + "?program=korvan4&until=12&pace=off");
  await waitForRunOver(page);
  const difference = frameDifference(await pageFrame(page),
    recordedFrame(nativeBuild, "korvan4", 12, { data: join(nativeBuild, "data") }));
  assert.equal(difference, null);
  assert.deepEqual(page.problems, []);
  await page.close();
});
