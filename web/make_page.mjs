// Makes the page from page.html, page.css, page_clip.js and page.js beside the module in SITE:
//   index.html   for a static host: it loads korvan.js, which fetches korvan.wasm
//   korvan.html  one file with everything in it, which opens from file:// too
//   bench.html   the benchmark page (docs/benchmarks.md)
//   korvan-player.js  the <korvan-player> element with the module and its binary inside:
//                one file that any page loads, from a host or from file://
//   embed.html   one player filling the page, for sites that embed a frame
//
//   node make_page.mjs SOURCE_DIR SITE
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

const [source, site] = process.argv.slice(2);
const read = (folder, name) => readFileSync(join(folder, name), "utf8");
// Text inside a <script> must not close it early.
const inScript = (text) => text.replace(/<\/script/gi, "<\\/script");

const template = read(source, "page.html");
const fill = (moduleScripts) =>
  template
    .replace("/*STYLE*/", () => read(source, "page.css").trim())
    .replace("<!--MODULE-->", () => moduleScripts)
    .replace("/*PAGE*/", () => inScript(read(source, "page_clip.js").trim() + "\n" +
      read(source, "page.js").trim()));

writeFileSync(join(site, "index.html"), fill('<script src="korvan.js"></script>'));

const wasm = readFileSync(join(site, "korvan.wasm")).toString("base64");
writeFileSync(join(site, "korvan.html"),
  fill(`<script>var korvanWasm = "${wasm}";</script>\n` +
       `<script>\n${inScript(read(site, "korvan.js"))}\n</script>`));

writeFileSync(join(site, "bench.html"), read(source, "bench.html"));

// The module's factory and the binary are the player's own: inside one function, with
// no CommonJS or AMD names in sight, they leave the host page's globals as they were.
// The binary goes in gzipped (the browser unpacks it): base64 of the plain binary would
// compress a third worse on the wire and be four times the size where it is not.
writeFileSync(join(site, "korvan-player.js"),
  "// <korvan-player>: a running demo in any web page. Made by web/make_page.mjs from\n" +
  "// web/player.js and the web build's module; docs/web.md tells its attributes.\n" +
  "(function (exports, module, define) {\n" +
  `var korvanWasmGzipped = "${gzipSync(readFileSync(join(site, "korvan.wasm")), { level: 9 })
    .toString("base64")}";\n` +
  `${read(site, "korvan.js")}\n` +
  `(function () {\n${read(source, "player.js")}\n})();\n` +
  "})();\n");
writeFileSync(join(site, "embed.html"), read(source, "embed.html"));
