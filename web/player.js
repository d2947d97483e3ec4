// <korvan-player>: a running demo in any web page, one tag each.
//
//   <script src="korvan-player.js"></script>
//   <korvan-player program="korvan4" start="10" end="20" loop></korvan-player>
//
// Attributes:
//   program  korvan5 (the default) or korvan4
//   start    the moment shown at once, decimal seconds (the run made unseen up to it)
//   end      the run stops there and its screen holds; with no end it plays to the
//            program's end and keeps the last screen
//   loop     after the end (or the program's end) the range plays again from start
//   data     the data files from this folder of the page's own site
//   look     sharp (the default) or vga: the scanlines of a VGA monitor, drawn by the
//            module as the page draws them, where the box is high enough for them
//
// Each player has a module instance of its own (its own memory, so runs never share
// state), all made from the one WebAssembly binary carried in this file, compiled once. A player plays
// while at least half of it is in view and its page is shown, and holds otherwise; with
// prefers-reduced-motion it shows the still frame and a play button. It takes keys only
// while focused (a click or Tab). make_page.mjs puts the module's factory (createKorvan)
// and the binary (korvanWasmGzipped) before this code, inside one function, so that nothing of
// it reaches the host page's globals.
"use strict";

const programs = ["korvan5", "korvan4"];
const dataNames = ["ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic", "korvan5.scr",
  "ice.map", "scape.pic", "korvan4.txt", "later.pic"];
// The module's run states (platform/web/web_presenter.h, run_state); a module of a
// build without the last two sends only the first four.
const runStates = ["playing", "paused", "ended", "stopped", "report", "closed"];

// The binary, decoded and compiled once for every player of the page; each player's
// instance of it has its own memory.
let compiled = null;
async function compileOnce() {
  const packed = Uint8Array.from(atob(korvanWasmGzipped), (c) => c.charCodeAt(0));
  const unpacked = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
  return WebAssembly.compile(await new Response(unpacked).arrayBuffer());
}
const compiledModule = () => compiled || (compiled = compileOnce());

// A time as the page's address takes it: decimal seconds.
function parseSeconds(name, text) {
  if (!/^(\d+\.?\d*|\.\d+)$/.test(text.trim()) || Number(text) > 1e6)
    throw new Error(`${name}="${text}" is no time: give decimal seconds, as ${name}="12.5"`);
  return Number(text);
}

// The attributes as a run's settings, or an Error that says what is wrong.
function settingsOf(element) {
  const program = element.getAttribute("program") ?? "korvan5";
  if (!programs.includes(program))
    throw new Error(`program="${program}" is none: choose korvan5 or korvan4`);
  const start = element.hasAttribute("start") ? parseSeconds("start", element.getAttribute("start")) : 0;
  const end = element.hasAttribute("end") ? parseSeconds("end", element.getAttribute("end")) : -1;
  if (end >= 0 && end < start) throw new Error(`end="${end}" comes before start="${start}"`);
  const look = element.getAttribute("look") ?? "sharp";
  if (!["sharp", "vga"].includes(look)) throw new Error(`look="${look}" is none: choose sharp or vga`);
  return { program, start, end, loop: element.hasAttribute("loop"),
    data: element.getAttribute("data"), look };
}

const style = `
:host { display: block; position: relative; aspect-ratio: 4 / 3; max-width: 100%;
  background: #000; overflow: hidden; outline: none; }
:host([hidden]) { display: none; }
:host(:focus-visible) { box-shadow: 0 0 0 2px #6a9cff; }
canvas { position: absolute; display: block; }
.message { position: absolute; inset: 0; display: flex; align-items: center;
  justify-content: center; padding: 1em; text-align: center; color: #d0d0d8;
  font: 14px/1.4 system-ui, sans-serif; }
.play { position: absolute; left: 50%; top: 50%; width: 64px; height: 64px;
  margin: -32px 0 0 -32px; border-radius: 50%; border: 2px solid #fff; cursor: pointer;
  background: rgba(0, 0, 0, 0.6); color: #fff; font-size: 26px; line-height: 1; padding: 0 0 0 6px; }
.play:hover { background: rgba(40, 80, 160, 0.8); }
[hidden] { display: none !important; }
`;

class KorvanPlayer extends HTMLElement {
  static get observedAttributes() { return ["program", "start", "end", "loop", "data", "look"]; }

  constructor() {
    super();
    const root = this.attachShadow({ mode: "open" });
    const sheet = document.createElement("style");
    sheet.textContent = style;
    this.screen = document.createElement("canvas");
    this.screen.setAttribute("aria-label", "The demo's screen");
    this.message = document.createElement("div");
    this.message.className = "message";
    this.message.hidden = true;
    this.playButton = document.createElement("button");
    this.playButton.className = "play";
    this.playButton.textContent = "▶";
    this.playButton.setAttribute("aria-label", "Play");
    this.playButton.hidden = true;
    root.append(sheet, this.screen, this.message, this.playButton);

    // The frame at its native size; enlarged by whole numbers with nearest, then brought
    // to the screen's size with linear filtering, as the page draws it.
    this.frameCanvas = document.createElement("canvas");
    this.frameCanvas.width = this.frameCanvas.height = 0;
    this.frameContext = this.frameCanvas.getContext("2d");
    this.enlarged = document.createElement("canvas");
    this.screenContext = this.screen.getContext("2d", { alpha: false });

    this.module = null;       // the module instance, made at the first run
    this.run = null;          // the promise of the run in progress
    this.generation = 0;      // a new run of the attributes supersedes the one before
    this.state = "idle";      // idle, loading, playing, paused, ended, stopped or failed
    this.inView = false;
    this.playAsked = false;   // the play button was pressed (reduced motion, or again)
    this.stoppedByKey = false;
    this.momentsShown = 0;    // the frames of a moment (start, or a jump) shown so far
    this.drawPending = false;
    this.look = "sharp";       // the look drawn; the attribute, then the v key
    this.lookStale = true;     // the screen does not hold the look's last drawing

    this.reducedMotion = matchMedia("(prefers-reduced-motion: reduce)");
    this.onMotionChange = () => this.applyHold();
    this.onVisibility = () => this.applyHold();
    this.viewWatch = new IntersectionObserver((entries) => {
      const entry = entries[entries.length - 1];
      const root = entry.rootBounds;
      // At least half of it in view, or for a player taller than the view, half the view.
      this.inView = entry.isIntersecting && (entry.intersectionRatio >= 0.5 ||
        (root !== null && entry.intersectionRect.height >= root.height / 2));
      this.applyHold();
    }, { threshold: [0, 0.25, 0.5, 0.75, 1] });
    this.sizeWatch = new ResizeObserver(() => this.scheduleDraw());
    this.addEventListener("keydown", (event) => this.onKeyDown(event));
    this.addEventListener("click", () => this.focus());
    this.playButton.addEventListener("click", (event) => {
      event.stopPropagation();
      this.playAsked = true;
      this.playButton.hidden = true;
      this.focus();
      if (this.state === "ended" || this.state === "stopped") this.restart();
      else this.applyHold();
    });
  }

  connectedCallback() {
    if (!this.hasAttribute("tabindex")) this.tabIndex = 0;
    this.viewWatch.observe(this);
    this.sizeWatch.observe(this);
    this.reducedMotion.addEventListener("change", this.onMotionChange);
    document.addEventListener("visibilitychange", this.onVisibility);
    this.restart();
  }

  disconnectedCallback() {
    this.viewWatch.disconnect();
    this.sizeWatch.disconnect();
    this.reducedMotion.removeEventListener("change", this.onMotionChange);
    document.removeEventListener("visibilitychange", this.onVisibility);
    this.generation++;
    if (this.run && this.module) this.module._korvan_stop();
  }

  attributeChangedCallback() {
    if (this.isConnected) this.restart();
  }

  // ---- For the host page and the tests ----------------------------------------------

  // The virtual clock of the run on view, in seconds.
  get virtualSeconds() { return this.module ? this.module._korvan_virtual_seconds() : 0; }
  // Whether the module draws the vga look.
  get lookAvailable() { return !!(this.module && this.module._korvan_look_frame); }
  // When the last key went to the program, in virtual seconds (-1: none yet).
  get lastKeySeconds() { return this.module ? this.module._korvan_last_key_seconds() : -1; }
  // The bytes of the player's own memory: its module's heap.
  get heapBytes() { return this.module ? this.module.HEAPU8.byteLength : 0; }
  // The frame's pixels at its native size, RGBA, as base64.
  frame() {
    const { width, height } = this.frameCanvas;
    if (!width) return { width: 0, height: 0, rgba: "" };
    const pixels = this.frameContext.getImageData(0, 0, width, height).data;
    let text = "";
    for (let i = 0; i < pixels.length; i += 0x8000)
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return { width, height, rgba: btoa(text) };
  }

  // ---- Runs ---------------------------------------------------------------------------

  // The run of the attributes as they are now, after the one in progress has stopped.
  // Called for every change at once (the parser sets them one by one): one run follows.
  restart() {
    const generation = ++this.generation;
    queueMicrotask(() => {
      if (generation === this.generation && this.isConnected) this.play(generation);
    });
  }

  async play(generation) {
    let settings;
    try {
      settings = settingsOf(this);
    } catch (error) {
      this.fail(error.message);
      return;
    }
    this.message.hidden = true;
    this.look = settings.look;
    this.lookStale = true;
    if (this.run) {
      this.module._korvan_stop();
      await this.run.catch(() => {});
      if (generation !== this.generation) return;
    }
    try {
      if (!this.module) {
        this.state = "loading";
        const compiledOnce = await compiledModule().catch((error) => {
          throw new Error(`this browser cannot run the demos (${error.message || error})`);
        });
        this.module = await new Promise((resolve, reject) => {
          createKorvan({
            page: this.pageHooks(),
            print: () => {},
            printErr: (text) => console.warn("korvan-player: " + text),
            instantiateWasm(imports, receive) {
              WebAssembly.instantiate(compiledOnce, imports).then((instance) => receive(instance), reject);
              return {};
            },
          }).then(resolve, reject);
        });
      }
      if (generation !== this.generation) return;
      const folder = settings.data ? await this.loadData(settings.data) : "/data";
      if (generation !== this.generation) return;
      this.loop(settings, generation, folder);
    } catch (error) {
      this.fail(error && error.message ? error.message : String(error));
    }
  }

  // Plays the range, and again while loop says so.
  async loop(settings, generation, folder) {
    for (;;) {
      this.stoppedByKey = false;
      this.state = "playing";
      this.playButton.hidden = true;
      // The hold is known before the run begins: a player out of view shows its first
      // frame and stays there.
      this.applyHold(true);
      this.run = this.module.ccall("korvan_play", "number",
        ["string", "string", "number", "number", "number"],
        [settings.program, folder, 1, settings.end, settings.start], { async: true });
      this.applyHold();
      const status = await this.run;
      this.run = null;
      if (generation !== this.generation) return;
      if (status === 1 && this.frameCanvas.width === 0) {
        this.fail(`the data folder ${folder} is missing`);
        return;
      }
      if (!settings.loop || this.stoppedByKey || (settings.end >= 0 && settings.end <= settings.start)) {
        if (this.state !== "ended") this.state = "stopped";
        // Played again by the button, from the start.
        this.playButton.hidden = false;
        this.playButton.setAttribute("aria-label", "Play again");
        return;
      }
    }
  }

  // The run holds while the page is hidden, while less than half of the player is in
  // view, and with reduced motion until the play button is pressed.
  applyHold(beforeRun = false) {
    const waitsForButton = this.reducedMotion.matches && !this.playAsked;
    if (this.run && (this.state === "playing" || this.state === "paused"))
      this.playButton.hidden = !waitsForButton;
    if (!this.module || (!this.run && !beforeRun)) return;
    this.module._korvan_hide(document.hidden || !this.inView || waitsForButton ? 1 : 0);
  }

  fail(text) {
    this.generation++;
    this.state = "failed";
    if (this.run && this.module) this.module._korvan_stop();
    this.playButton.hidden = true;
    this.message.textContent = "korvan-player: " + text + ".";
    this.message.hidden = false;
    console.warn("korvan-player: " + text + ".");
  }

  // The data of FOLDER (on the page's own site) into the module's /custom.
  async loadData(folder) {
    const base = new URL(folder.endsWith("/") ? folder : folder + "/", document.baseURI);
    if (base.origin !== location.origin || location.protocol === "file:")
      throw new Error(`data="${folder}" must be a folder of this page's own site`);
    const fs = this.module.FS;
    if (!fs.analyzePath("/custom").exists) fs.mkdir("/custom");
    for (const name of fs.readdir("/custom"))
      if (name !== "." && name !== "..") fs.unlink("/custom/" + name);
    for (const name of dataNames) {
      const response = await fetch(new URL(name, base));
      if (response.ok) fs.writeFile("/custom/" + name, new Uint8Array(await response.arrayBuffer()));
    }
    return "/custom";
  }

  // What the module calls (platform/web/web_presenter.cpp).
  pageHooks() {
    return {
      showFrame: (rgba, width, height, first, rows) => {
        if (this.frameCanvas.width !== width || this.frameCanvas.height !== height) {
          this.frameCanvas.width = width;
          this.frameCanvas.height = height;
        }
        this.frameContext.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, rows), 0, first);
        this.scheduleDraw();
      },
      print: () => {},
      runState: (state) => {
        this.state = runStates[state] || this.state;
        // With loop and no end, the program's end starts the range again.
        if (this.state === "ended" && this.hasAttribute("loop") && !this.hasAttribute("end"))
          setTimeout(() => { if (this.run) this.module._korvan_stop(); }, 0);
      },
      momentShown: (seconds, paused) => {
        this.momentsShown++;
        if (!paused) this.state = "playing";
        this.dispatchEvent(new CustomEvent("korvan-moment", { detail: { seconds }, bubbles: true,
          composed: true }));
      },
    };
  }

  // ---- The screen ---------------------------------------------------------------------

  scheduleDraw() {
    if (this.drawPending) return;
    this.drawPending = true;
    requestAnimationFrame(() => this.draw());
  }

  // The largest 4:3 inside the player's box, in the middle of it; true when its pixels
  // changed size.
  fitScreen() {
    const width = this.clientWidth, height = this.clientHeight;
    const w = Math.min(width, (height * 4) / 3), h = (w * 3) / 4;
    const s = this.screen.style;
    s.width = `${w}px`;
    s.height = `${h}px`;
    s.left = `${(width - w) / 2}px`;
    s.top = `${(height - h) / 2}px`;
    const ratio = window.devicePixelRatio || 1;
    const pixelsAcross = Math.max(1, Math.round(w * ratio)), pixelsDown = Math.max(1, Math.round(h * ratio));
    if (this.screen.width === pixelsAcross && this.screen.height === pixelsDown) return false;
    this.screen.width = pixelsAcross;
    this.screen.height = pixelsDown;
    return true;
  }

  draw() {
    this.drawPending = false;
    if (this.fitScreen()) this.lookStale = true;
    const screen = this.screen, frame = this.frameCanvas, context = this.screenContext;
    if (!frame.width) {
      context.fillStyle = "#000";
      context.fillRect(0, 0, screen.width, screen.height);
      return;
    }
    if (this.drawInLook()) return;
    this.lookStale = true;
    const across = Math.max(1, Math.ceil(screen.width / frame.width));
    const down = Math.max(1, Math.ceil(screen.height / frame.height));
    if (this.enlarged.width !== frame.width * across || this.enlarged.height !== frame.height * down) {
      this.enlarged.width = frame.width * across;
      this.enlarged.height = frame.height * down;
    }
    const enlargedContext = this.enlarged.getContext("2d");
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(frame, 0, 0, this.enlarged.width, this.enlarged.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "low";
    context.drawImage(this.enlarged, 0, 0, screen.width, screen.height);
  }

  // The vga look, computed by the module (platform/monitor_look.h) at the screen's size,
  // only the rows it changed put; false where the player draws sharp: the look asked
  // for is sharp, the box is too low for the scanlines, or the module has no look.
  drawInLook() {
    const module = this.module;
    if (this.look !== "vga" || !module || !module._korvan_look_frame) return false;
    const { width, height } = this.screen;
    const answer = module._korvan_look_frame(width, height, this.lookStale ? 1 : 0);
    if (!answer) return false;
    this.lookStale = false;
    const [pixels, first, end] = new Int32Array(module.HEAPU8.buffer, answer, 3);
    if (end > first) {
      const bytes = new Uint8ClampedArray(module.HEAPU8.buffer, pixels + first * width * 4,
        (end - first) * width * 4);
      this.screenContext.putImageData(new ImageData(bytes, width, end - first), 0, first);
    }
    return true;
  }

  // ---- Keys, while focused ------------------------------------------------------------

  onKeyDown(event) {
    if (!this.module || event.metaKey) return;
    // Tab moves the focus on, out of the player too; Enter and Space on the play button
    // press it.
    if (event.key === "Tab" || event.composedPath()[0] === this.playButton) return;
    const module = this.module;
    const buffer = module._korvan_key_buffer();
    module.stringToUTF8(event.code, buffer, 32);
    module.stringToUTF8(event.key, buffer + 32, 32);
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
      (event.altKey ? 4 : 0) | (event.repeat ? 8 : 0);
    const action = module._korvan_key_down(modifiers);
    // After a run, full screen, the screenshot and the look still work; what the key
    // asked of the run waits unread until the next run begins afresh.
    if (action < 0 || (!this.run && ![1, 2, 5].includes(action))) return;
    // The key is the player's: the host page neither scrolls nor acts on it.
    event.preventDefault();
    event.stopPropagation();
    if (event.repeat) return;
    if (action === 1) this.toggleFullscreen();
    if (action === 2) this.saveScreenshot();
    if (action === 3) this.stoppedByKey = true;
    if (action === 5) {
      this.look = this.look === "vga" ? "sharp" : "vga";
      this.lookStale = true;
      this.scheduleDraw();
    }
  }

  toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!this.requestFullscreen) return;
    this.requestFullscreen().then(() => {
      if (navigator.keyboard && navigator.keyboard.lock)
        navigator.keyboard.lock(["Escape"]).catch(() => {});
      this.scheduleDraw();
    }, () => {});
  }

  saveScreenshot() {
    if (!this.frameCanvas.width) return;
    this.draw();
    const now = new Date(), two = (n) => String(n).padStart(2, "0");
    const stamp = `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
      `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
    this.screen.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = `${this.getAttribute("program") || "korvan5"}-${stamp}.png`;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, "image/png");
  }
}

if (!customElements.get("korvan-player")) customElements.define("korvan-player", KorvanPlayer);
