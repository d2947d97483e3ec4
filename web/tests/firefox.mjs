// Firefox for the browser tests: the system's Firefox ESR driven through its own WebDriver
// BiDi by puppeteer-core, behind the part of playwright-core's page that the tests use,
// so that one test file runs in either browser. Firefox leaves downloads in a folder of
// the test's own; a download is the first new finished file there.
import { copyFileSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// "Control+P" as puppeteer's presses: the modifiers held around the last key.
async function pressChord(keyboard, chord) {
  const keys = chord.split("+");
  const last = keys.pop();
  for (const k of keys) await keyboard.down(k);
  await keyboard.press(last);
  for (const k of keys.reverse()) await keyboard.up(k);
}

function wrapPage(page, downloads) {
  const wrapped = {
    raw: page,
    on: (event, handler) => {
      page.on(event, handler);
      return wrapped;
    },
    goto: (address) => page.goto(address),
    click: (selector) => page.click(selector),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    // playwright's order: the function, its argument, the options.
    waitForFunction: (fn, arg, { timeout = 30000, polling = 100 } = {}) =>
      page.waitForFunction(fn, { timeout, polling: polling === "raf" ? "raf" : Number(polling) },
        arg),
    waitForTimeout: (ms) => sleep(ms),
    textContent: (selector) => page.$eval(selector, (e) => e.textContent),
    isVisible: (selector) => page.$eval(selector, (e) => {
      const box = e.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && getComputedStyle(e).visibility !== "hidden";
    }).catch(() => false),
    keyboard: {
      press: (chord) => pressChord(page.keyboard, chord),
      down: (key) => page.keyboard.down(key),
      up: (key) => page.keyboard.up(key),
      type: (text) => page.keyboard.type(text),
    },
    async waitForEvent(event, { timeout = 30000 } = {}) {
      if (event !== "download") throw new Error(`no ${event} event in the Firefox tests`);
      const before = new Set(readdirSync(downloads));
      const deadline = Date.now() + timeout;
      for (;;) {
        const done = readdirSync(downloads).filter((n) => !before.has(n) && !n.endsWith(".part"));
        // A finished download has no partial file beside it any more.
        if (done.length && !readdirSync(downloads).some((n) => n.endsWith(".part"))) {
          const name = done[0];
          return {
            suggestedFilename: () => name,
            saveAs: async (path) => copyFileSync(join(downloads, name), path),
          };
        }
        if (Date.now() > deadline) throw new Error("no download came");
        await sleep(50);
      }
    },
    close: () => page.close(),
  };
  return wrapped;
}

export async function launchFirefox(executablePath) {
  const downloads = mkdtempSync(join(tmpdir(), "korvan-firefox-downloads-"));
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath,
    headless: true,
    extraPrefsFirefox: {
      // Downloads go to the test's folder without asking.
      "browser.download.dir": downloads,
      "browser.download.folderList": 2,
      "browser.download.useDownloadDir": true,
      "browser.download.always_ask_before_handling_new_types": false,
      "browser.download.start_downloads_in_tmp_dir": false,
      // Full screen at once, without the transition the tests would wait for.
      "full-screen-api.transition-duration.enter": "0 0",
      "full-screen-api.transition-duration.leave": "0 0",
      "full-screen-api.warning.timeout": 0,
    },
  });
  return {
    name: "firefox",
    async newPage({ viewport } = {}) {
      const page = await browser.newPage();
      if (viewport) await page.setViewport(viewport);
      return wrapPage(page, downloads);
    },
    async close() {
      await browser.close();
      rmSync(downloads, { recursive: true, force: true });
    },
  };
}
