// Makes the page from page.html, page.css, page_clip.js and page.js beside the module in SITE:
//   index.html   for a static host: it loads korvan.js, which fetches korvan.wasm
//   korvan.html  one file with everything in it, which opens from file:// too
//   bench.html   the benchmark page (docs/benchmarks.md)
//
//   node make_page.mjs SOURCE_DIR SITE
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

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
