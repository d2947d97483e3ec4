// What a visitor downloads, gzipped, stays within 400 KB for both programs and their
// data: the served page (index.html, korvan.js, korvan.wasm), the single file and the
// player element (korvan-player.js).
//   node budget_test.mjs SITE
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { gzipSync } from "node:zlib";

const [site] = process.argv.slice(2);
const budget = 400 * 1024;
const gzipped = (names) =>
  names.reduce((sum, name) => sum + gzipSync(readFileSync(join(site, name)), { level: 9 }).length, 0);

test("the served page and its module", () => {
  const bytes = gzipped(["index.html", "korvan.js", "korvan.wasm"]);
  assert.ok(bytes <= budget, `${bytes} bytes`);
});

test("the single file, which holds the same", () => {
  const html = readFileSync(join(site, "korvan.html"), "utf8");
  // It carries the module inside and fetches nothing.
  assert.ok(!/src="korvan\.js"/.test(html) && html.includes("korvanWasm"));
  const bytes = gzipped(["korvan.html"]);
  assert.ok(bytes <= budget, `${bytes} bytes`);
});

test("the player's script, which holds the module: a second player fetches nothing more", () => {
  const script = readFileSync(join(site, "korvan-player.js"), "utf8");
  assert.ok(script.includes("korvanWasmGzipped") && script.includes("createKorvan"));
  // The frame page loads the script alone.
  const embed = readFileSync(join(site, "embed.html"), "utf8");
  assert.deepEqual([...embed.matchAll(/<script src="([^"]+)"/g)].map((m) => m[1]), ["korvan-player.js"]);
  const bytes = gzipped(["korvan-player.js"]);
  assert.ok(bytes <= budget, `${bytes} bytes`);
});
