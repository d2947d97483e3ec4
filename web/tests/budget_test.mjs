// What a visitor downloads, gzipped, stays within 400 KB for both programs and their
// data: the served page (index.html, korvan.js, korvan.wasm) and the single file.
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
