// The page's Clip: the last 10 seconds shown, as a link to the range (t= and end=) and as
// a GIF download made by the model itself in a second module of its own, unseen, from the
// start with the keys of the run on view, so that the run on view goes on meanwhile.
// page.js makes it with what it needs of the page:
//   korvanClip({ module(), program(), folder(), wasmBinary(), rangeAddress(from, until),
//                download(blob, extension), tell(text) })
// eslint-disable-next-line no-unused-vars
function korvanClip(page) {
  "use strict";
  const clipSeconds = 10;
  let clipModule = null;  // made at the first clip, kept for the next
  let making = null;      // the clip under way
  const timing = { lastClipMs: null, clipsMade: 0 };

  function clockText(seconds) {
    const hundredths = Math.round(Math.max(0, seconds) * 100);
    return `${Math.floor(hundredths / 6000)}:${String(Math.floor(hundredths / 100) % 60)
      .padStart(2, "0")}.${String(hundredths % 100).padStart(2, "0")}`;
  }

  async function moduleForClips() {
    if (clipModule) return clipModule;
    const quiet = { showFrame() {}, print() {}, runState() {}, momentShown() {} };
    const options = { page: quiet };
    const binary = page.wasmBinary();
    if (binary) options.wasmBinary = binary;
    clipModule = await createKorvan(options);
    return clipModule;
  }

  // The visitor's own data (?data=) go into the clip's module as the run's module has them.
  function copyData(from, to, folder) {
    if (folder === "/data") return;
    if (!to.FS.analyzePath(folder).exists) to.FS.mkdir(folder);
    for (const name of to.FS.readdir(folder))
      if (name !== "." && name !== "..") to.FS.unlink(`${folder}/${name}`);
    for (const name of from.FS.readdir(folder))
      if (name !== "." && name !== "..") to.FS.writeFile(`${folder}/${name}`, from.FS.readFile(`${folder}/${name}`));
  }

  // Makes the clip of what is on view now: resolves to { link, gif (bytes), from, until,
  // keys } or to null with the reason told.
  async function make() {
    const module = page.module();
    if (!module) return null;
    if (making) {
      page.tell("A clip is being made; one at a time.");
      return null;
    }
    const range = JSON.parse(module.UTF8ToString(module._korvan_clip_range(clipSeconds)));
    if (!range || range.until <= range.from) {
      page.tell("No clip: nothing has been shown yet.");
      return null;
    }
    const link = page.rangeAddress(range.from, range.until);
    const program = page.program(), folder = page.folder();
    const what = `${clockText(range.from)} to ${clockText(range.until)}`;
    page.tell(`Making a clip of ${what}…`);
    const begun = performance.now();
    making = (async () => {
      const maker = await moduleForClips();
      copyData(module, maker, folder);
      const size = await maker.ccall("korvan_clip_gif", "number",
        ["string", "string", "number", "number", "string", "number"],
        [program, folder, range.from, range.until, range.keys, 1], { async: true });
      if (size <= 0) throw new Error("the clip's run could not be made");
      const at = maker._korvan_clip_gif_bytes();
      return maker.HEAPU8.slice(at, at + size);
    })();
    try {
      const gif = await making;
      timing.lastClipMs = performance.now() - begun;
      timing.clipsMade++;
      return { link, gif, from: range.from, until: range.until, keys: range.keys, what };
    } catch (error) {
      page.tell(`No clip was made: ${error.message}.`);
      return null;
    } finally {
      making = null;
    }
  }

  // The button: the link copied, the GIF downloaded, both told.
  async function clip() {
    const made = await make();
    if (!made) return;
    const name = page.download(new Blob([made.gif], { type: "image/gif" }), "gif");
    // An address holds no keys: a run with keys typed plays otherwise from the link.
    const keysNote = made.keys ? " (the link holds no keys: those typed are in the GIF only)" : "";
    const told = (copied) => page.tell(`Clip of ${made.what} saved as ${name}; ` +
      `${copied ? "link copied" : "link"}${keysNote}: ${made.link}`);
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(made.link).then(() => told(true), () => told(false));
    else
      told(false);
  }

  return { make, clip, timing };
}
