// The page around the module: the choice of program, the start, the screen with its
// sharp 4:3 scaling, the keys, full screen, screenshots and what the program prints.
//
// Address parameters, for serving one's own data and for the tests:
//   program=korvan4   the program chosen at first
//   data=FOLDER       the data files from FOLDER (on the page's own site) instead of
//                     the bundled ones; a file missing there is missing for the program
//   until=SECONDS     the run stops at this virtual time, its screen held there
//   t=SECONDS         the run opens at this moment (made unseen up to it)
//   end=SECONDS       the run stops there, as until= does: t= and end= make a range
//   pace=off          the run goes as fast as the browser computes it
//   motion=exact      the presentation of motion at first: smooth, steady or exact
//   hz=60             the display's frames a second, instead of measuring them
//   look=vga          the vga look at first (the settings and the v key change it)
(() => {
  "use strict";
  const $ = (id) => document.getElementById(id);
  const screen = $("screen"), cover = $("cover"), player = $("player");
  const startButton = $("start"), fullscreenButton = $("fullscreen");
  const screenshotButton = $("screenshot"), status = $("status"), output = $("output");
  const pauseButton = $("pause"), escapeButton = $("escape"), stopButton = $("stop");
  const params = new URLSearchParams(location.search);
  const dataNames = ["ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic", "korvan5.scr",
    "ice.map", "scape.pic", "korvan4.txt", "later.pic"];
  // Times in the address: decimal seconds, as the programs' --start takes them.
  const addressTimes = { start: 0, until: -1, error: null };
  for (const [name, into] of [["t", "start"], ["end", "until"], ["until", "until"]]) {
    if (!params.has(name)) continue;
    const text = params.get(name);
    if (!/^(\d+\.?\d*|\.\d+)$/.test(text) || Number(text) > 1e6) {
      addressTimes.error = `${name}=${text} is no time: give decimal seconds, as ${name}=12.5`;
      continue;
    }
    addressTimes[into] = Number(text);
  }
  if (!addressTimes.error && addressTimes.until >= 0 && addressTimes.start > addressTimes.until)
    addressTimes.error = "t= comes after end=: nothing would be played";
  const untilSeconds = addressTimes.until;
  const paced = params.get("pace") !== "off";
  const motionChoice = $("motion");
  const motionModes = ["exact", "smooth", "steady"];  // as the module numbers them
  const forcedHz = params.has("hz") ? Number(params.get("hz")) : 0;
  if (motionModes.includes(params.get("motion"))) motionChoice.value = params.get("motion");

  // The frame at its native size, as the module draws it; the screen shows it enlarged
  // by whole numbers with nearest, then brought to its size with linear filtering: sharp
  // pixels of even width at every size.
  const frame = document.createElement("canvas");
  frame.width = frame.height = 0;
  const frameContext = frame.getContext("2d");
  const enlarged = document.createElement("canvas");
  const enlargedContext = enlarged.getContext("2d");
  const screenContext = screen.getContext("2d", { alpha: false });

  let module = null;
  let run = null;         // the promise of the run in progress
  let runProgram = null;  // its program
  let runFolder = "/data";  // and the folder of its data
  let runState = "idle";
  let drawPending = false;
  // When the visitor pressed Start, and when the first frame, and the first frame with
  // anything but black in it, reached the screen.
  // drawMs: how long the latest draws of the screen took (for the benchmark).
  const timing = { clickedAt: null, firstPaintAt: null, firstPictureAt: null, framesShown: 0,
    drawMs: [], animationFrames: 0, jumpAskedAt: null, lastJumpMs: null, momentsShown: 0,
    lastMoment: null };
  let pictureWaiting = false;

  function scheduleDraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(draw);
  }

  function fitScreen() {
    const box = screen.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(box.width * ratio));
    const height = Math.max(1, Math.round(box.height * ratio));
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
    }
  }

  // The rows of the frame changed since the screen was last drawn; everything after a
  // change of size.
  let changedFirst = 0, changedEnd = 0, drawAll = true;

  function draw() {
    const begun = performance.now();
    drawScreen();
    if (timing.drawMs.push(performance.now() - begun) > 1000) timing.drawMs.shift();
  }

  function drawScreen() {
    drawPending = false;
    const width = screen.width, height = screen.height;
    fitScreen();
    if (screen.width !== width || screen.height !== height) drawAll = lookStale = true;
    if (!frame.width) {
      screenContext.fillStyle = "#000";
      screenContext.fillRect(0, 0, screen.width, screen.height);
      return;
    }
    if (drawInLook()) {
      changedFirst = changedEnd = 0;
      drawAll = true;  // sharp again draws everything
      notePaint();
      return;
    }
    const across = Math.max(1, Math.ceil(screen.width / frame.width));
    const down = Math.max(1, Math.ceil(screen.height / frame.height));
    if (enlarged.width !== frame.width * across || enlarged.height !== frame.height * down) {
      enlarged.width = frame.width * across;
      enlarged.height = frame.height * down;
      drawAll = true;
    }
    const first = drawAll ? 0 : changedFirst, end = drawAll ? frame.height : changedEnd;
    drawAll = false;
    changedFirst = changedEnd = 0;
    if (first >= end) return;
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(frame, 0, first, frame.width, end - first,
      0, first * down, enlarged.width, (end - first) * down);
    // The screen rows that the changed rows reach through the linear step, one enlarged
    // row beyond on either side; the whole picture is drawn through that clip, so every
    // pixel comes out as a whole redraw would make it.
    const scale = screen.height / enlarged.height;
    const top = Math.max(0, Math.floor((first * down - 1) * scale));
    const bottom = Math.min(screen.height, Math.ceil((end * down + 1) * scale));
    screenContext.save();
    screenContext.beginPath();
    screenContext.rect(0, top, screen.width, bottom - top);
    screenContext.clip();
    screenContext.imageSmoothingEnabled = true;
    screenContext.imageSmoothingQuality = "low";
    screenContext.drawImage(enlarged, 0, 0, screen.width, screen.height);
    screenContext.restore();
    lookStale = true;
    notePaint();
  }

  function notePaint() {
    if (timing.firstPaintAt === null) timing.firstPaintAt = performance.now();
    if (pictureWaiting) {
      timing.firstPictureAt = performance.now();
      pictureWaiting = false;
    }
  }

  // ---- The look: sharp pixels, or the scanlines of a VGA monitor --------------------
  // The vga look is computed by the module (platform/monitor_look.h), the same as the
  // window's and korvan-record's, at the screen's size; only the rows it changed are put.
  const lookChoices = document.querySelectorAll('input[name="look"]');
  const lookNote = $("look-note");
  let look = params.get("look") === "vga" ? "vga" : "sharp";
  let lookStale = true;  // the screen does not hold the look's last drawing

  function setLook(chosen) {
    look = chosen;
    for (const choice of lookChoices) choice.checked = choice.value === look;
    lookNote.textContent = "";
    drawAll = lookStale = true;
    scheduleDraw();
  }

  // Draws the screen in the vga look; false when the page draws it sharp.
  function drawInLook() {
    if (look !== "vga" || !module) return false;
    const width = screen.width, height = screen.height;
    const answer = module._korvan_look_frame(width, height, lookStale ? 1 : 0);
    if (!answer) {
      lookNote.textContent = `sharp at this size: the scanlines need a screen ${
        2 * (frame.height <= 240 ? 2 * frame.height : frame.height)} pixels high`;
      return false;
    }
    lookNote.textContent = "";
    lookStale = false;
    const [pixels, first, end] = new Int32Array(module.HEAPU8.buffer, answer, 3);
    if (end > first) {
      const bytes = new Uint8ClampedArray(module.HEAPU8.buffer, pixels + first * width * 4,
        (end - first) * width * 4);
      screenContext.putImageData(new ImageData(bytes, width, end - first), 0, first);
    }
    return true;
  }

  // ---- What the module calls (platform/web/web_presenter.cpp) ----------------------

  const states = ["playing", "paused", "ended", "stopped", "report", "closed"];
  const pageHooks = {
    showFrame(rgba, width, height, first, rows) {
      if (frame.width !== width || frame.height !== height) {
        frame.width = width;
        frame.height = height;
        drawAll = true;
      }
      frameContext.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, rows), 0, first);
      if (changedFirst >= changedEnd) {
        changedFirst = first;
        changedEnd = first + rows;
      } else {
        changedFirst = Math.min(changedFirst, first);
        changedEnd = Math.max(changedEnd, first + rows);
      }
      timing.framesShown++;
      if (timing.firstPictureAt === null && !pictureWaiting) {
        for (let i = 0; i < rgba.length; i += 4) {
          if (rgba[i] | rgba[i + 1] | rgba[i + 2]) {
            pictureWaiting = true;
            break;
          }
        }
      }
      scheduleDraw();
    },
    print(text) {
      output.hidden = false;
      output.textContent += text.replace(/\r/g, "");
    },
    runState(state) {
      runState = states[state] || runState;
      showStatus();
      showRunButtons();
      showTimeline();
    },
    momentShown(seconds, paused) {
      if (timing.jumpAskedAt !== null) {
        timing.lastJumpMs = performance.now() - timing.jumpAskedAt;
        timing.jumpAskedAt = null;
      }
      timing.momentsShown++;
      timing.lastMoment = seconds;
      if (!paused && runState !== "playing") runState = "playing";
      showStatus();
      showRunButtons();
      showTimeline();
    },
  };

  // ---- The display's rate, and the presentation of motion ---------------------------

  // Every animation frame tells the module when it came, with the rate of the frames
  // before: the median of the last intervals, which a dropped frame does not move.
  const hostFrames = [];
  let hostHz = 60;
  function watchHostFrames(time) {
    timing.animationFrames++;
    hostFrames.push(time);
    if (hostFrames.length > 61) hostFrames.shift();
    if (hostFrames.length > 10) {
      const intervals = hostFrames.slice(1).map((t, i) => t - hostFrames[i]).sort((a, b) => a - b);
      const median = intervals[intervals.length >> 1];
      if (median > 0) hostHz = 1000 / median;
    }
    if (module) module._korvan_host_frame(time, forcedHz || hostHz);
    requestAnimationFrame(watchHostFrames);
  }
  requestAnimationFrame(watchHostFrames);

  function chooseMotion() {
    if (module) module._korvan_set_motion(motionModes.indexOf(motionChoice.value));
    showStatus();
  }

  function showStatus() {
    if (!module) {
      status.textContent = "Loading…";
      return;
    }
    const seconds = module._korvan_virtual_seconds().toFixed(1);
    const motion = paced ? `; motion ${module.UTF8ToString(module._korvan_motion_words())}` : "";
    const texts = {
      idle: "Choose a program and press Start.",
      playing: `${runProgram}: playing, ${seconds} s${motion}`,
      paused: `${runProgram}: paused at ${seconds} s (Pause or Ctrl+P goes on; , and . step)`,
      ended: `${runProgram} has ended after ${seconds} s: its last screen stays until a key; ` +
        "Start plays again.",
      closed: `${runProgram} has ended after ${seconds} s; Start plays again.`,
      stopped: `${runProgram} stopped at ${seconds} s; Start plays again.`,
      report: `${runProgram}: the error report waits for a key; any key ends the run.`,
    };
    status.textContent = texts[runState] || "";
  }
  setInterval(() => { if (runState === "playing") showStatus(); }, 250);

  // ---- Starting a run --------------------------------------------------------------

  function chosenProgram() {
    return document.querySelector('input[name="program"]:checked').value;
  }

  // The data of ?data=FOLDER into the module's /custom, each file the page's site has.
  async function loadCustomData(folder) {
    const base = new URL(folder.endsWith("/") ? folder : folder + "/", location.href);
    if (base.origin !== location.origin) throw new Error("data must come from this site");
    const fs = module.FS;
    if (!fs.analyzePath("/custom").exists) fs.mkdir("/custom");
    for (const name of fs.readdir("/custom")) {
      if (name !== "." && name !== "..") fs.unlink("/custom/" + name);
    }
    for (const name of dataNames) {
      const response = await fetch(new URL(name, base));
      if (response.ok) fs.writeFile("/custom/" + name, new Uint8Array(await response.arrayBuffer()));
    }
    return "/custom";
  }

  let starting = false;
  async function start() {
    if (starting || !module) return;
    if (addressTimes.error) {
      status.textContent = "The address is wrong: " + addressTimes.error + ".";
      return;
    }
    starting = true;
    timing.clickedAt = performance.now();
    timing.firstPaintAt = timing.firstPictureAt = null;
    timing.framesShown = 0;
    pictureWaiting = false;
    if (run) {
      module._korvan_stop();
      await run;
    }
    const program = chosenProgram();
    output.textContent = "";
    output.hidden = true;
    cover.hidden = true;
    screen.focus();
    let folder = "/data";
    try {
      if (params.has("data")) folder = await loadCustomData(params.get("data"));
    } catch (error) {
      status.textContent = "The data cannot be loaded: " + error.message;
      starting = false;
      return;
    }
    runProgram = program;
    runFolder = folder;
    runState = "playing";
    startButton.textContent = "Start again";
    timelineShown = null;
    run = module.ccall("korvan_play", "number", ["string", "string", "number", "number", "number"],
      [program, folder, paced ? 1 : 0, untilSeconds, addressTimes.start], { async: true });
    starting = false;
    showStatus();
    showRunButtons();
    const exitStatus = await run;
    run = null;
    if (exitStatus === -1) runState = "stopped";
    showStatus();
    showRunButtons();
  }

  // The buttons that touch needs: they work only while a run is in progress.
  function showRunButtons() {
    const running = ["playing", "paused", "report", "ended"].includes(runState) && run !== null;
    pauseButton.disabled = !running || runState === "ended";
    escapeButton.disabled = stopButton.disabled = !running;
    pauseButton.textContent = runState === "paused" ? "Go on" : "Pause";
  }

  // ---- Keys, full screen, screenshots ------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
      return;
    }
    if (!player.requestFullscreen) return;
    player.requestFullscreen().then(() => {
      // Esc belongs to the program (korvan4's scroller); holding it leaves full screen.
      if (navigator.keyboard && navigator.keyboard.lock)
        navigator.keyboard.lock(["Escape"]).catch(() => {});
      screen.focus();
    }, () => {});
  }

  function twoDigits(n) { return String(n).padStart(2, "0"); }

  // Downloads the file as PROGRAM-YYYYMMDD-HHMMSS.EXTENSION and returns that name.
  function download(blob, extension) {
    const now = new Date();
    const stamp = `${now.getFullYear()}${twoDigits(now.getMonth() + 1)}${twoDigits(now.getDate())}-` +
      `${twoDigits(now.getHours())}${twoDigits(now.getMinutes())}${twoDigits(now.getSeconds())}`;
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = `${runProgram || chosenProgram()}-${stamp}.${extension}`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    return link.download;
  }

  function saveScreenshot() {
    if (!frame.width) return;
    draw();
    screen.toBlob((blob) => { if (blob) download(blob, "png"); }, "image/png");
  }

  // A field to type in keeps its keys; everywhere else on the page they reach the run.
  function typingInto(element) {
    if (!element || element === document.body) return false;
    if (element.isContentEditable || element.tagName === "TEXTAREA" || element.tagName === "SELECT")
      return true;
    return element.tagName === "INPUT" &&
      !["radio", "checkbox", "button", "submit", "reset", "range", "color"].includes(element.type);
  }

  // A key as the module takes it: its code and key, the modifiers, whether it repeats.
  function sendKey(code, key, modifiers) {
    const buffer = module._korvan_key_buffer();
    module.stringToUTF8(code, buffer, 32);
    module.stringToUTF8(key, buffer + 32, 32);
    return module._korvan_key_down(modifiers);
  }

  function onKeyDown(event) {
    if (!module || event.metaKey || runState === "idle") return;
    // Tab moves the focus as on any page, out of the screen too.
    if (event.key === "Tab" || typingInto(document.activeElement)) return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) |
      (event.altKey ? 4 : 0) | (event.repeat ? 8 : 0);
    const action = sendKey(event.code, event.key, modifiers);
    if (action < 0) return;
    if (action === 7) timing.jumpAskedAt = performance.now();
    event.preventDefault();
    if (event.repeat) return;
    if (action === 1) toggleFullscreen();
    if (action === 2) saveScreenshot();
    if (action === 5) setLook(look === "vga" ? "sharp" : "vga");
    if (action === 6) {
      motionChoice.value = motionModes[module._korvan_motion()];
      showStatus();
    }
  }

  // ---- The timeline: the seek bar, the steps, a link to the moment --------------------

  const timelineBox = $("timeline"), seek = $("seek"), marks = $("chapter-marks");
  const position = $("position"), stepBack = $("step-back"), stepForward = $("step-forward");
  const linkButton = $("link");
  let timelineShown = null;  // the JSON last shown
  let seeking = false;       // the visitor holds the seek bar
  let linkedBefore = null;   // the moment of the last link, for a range

  function clockText(seconds) {
    const hundredths = Math.round(Math.max(0, seconds) * 100);
    return `${Math.floor(hundredths / 6000)}:${String(Math.floor(hundredths / 100) % 60)
      .padStart(2, "0")}.${String(hundredths % 100).padStart(2, "0")}`;
  }

  function timelineNow() {
    if (!module || runState === "idle") return null;
    return JSON.parse(module.UTF8ToString(module._korvan_timeline()));
  }

  function showTimeline() {
    const now = timelineNow();
    timelineBox.hidden = !now;
    if (!now) return;
    const paused = runState === "paused";
    stepBack.disabled = stepForward.disabled = !paused;
    const length = now.length > 0 ? now.length : Math.max(now.onView, 1);
    const chapters = JSON.stringify(now.chapters) + length;
    if (chapters !== timelineShown) {
      timelineShown = chapters;
      seek.max = String(length);
      marks.replaceChildren(...now.chapters.map((c) => {
        const mark = document.createElement("span");
        mark.style.left = `${(100 * c.start) / length}%`;
        mark.title = `${c.name} at ${clockText(c.start)}`;
        return mark;
      }));
    }
    if (!seeking) seek.value = String(now.onView);
    let chapter = null;
    for (const c of now.chapters) if (c.start <= now.onView) chapter = c;
    position.textContent = clockText(now.onView) + (now.length > 0 ? " / " + clockText(now.length) : "") +
      (chapter ? "  " + chapter.name : "");
  }
  setInterval(() => { if (runState === "playing") showTimeline(); }, 100);

  // A moment asked for: the module makes the run again up to it (or runs on to it).
  function seekTo(seconds) {
    if (!module || !run) return;
    timing.jumpAskedAt = performance.now();
    module._korvan_seek(untilSeconds >= 0 ? Math.min(seconds, untilSeconds) : seconds);
  }
  function timelineButton(action) {
    if (!module || !run) return;
    timing.jumpAskedAt = performance.now();
    module._korvan_timeline_button(action);
  }

  // The address of the moment t (seconds of a refresh), and with end, of the range to it.
  function rangeAddress(t, end) {
    const url = new URL(location.href);
    url.search = "";
    for (const [name, value] of params)
      if (!["t", "end", "until", "pace"].includes(name)) url.searchParams.set(name, value);
    url.searchParams.set("program", runProgram || chosenProgram());
    // Milliseconds rounded up: the same refresh (1/70 s) when the address is opened.
    const inAddress = (seconds) => (Math.ceil(seconds * 1000 - 1e-6) / 1000).toFixed(3);
    url.searchParams.set("t", inAddress(t));
    if (end !== undefined) url.searchParams.set("end", inAddress(end));
    return url.href;
  }

  // The address of this moment: t=, and with a range from the moment linked before, end=.
  function linkToMoment(range) {
    const now = timelineNow();
    if (!now) return null;
    const address = range && linkedBefore !== null && linkedBefore < now.onView
      ? rangeAddress(linkedBefore, now.onView) : rangeAddress(now.onView);
    linkedBefore = now.onView;
    return address;
  }

  seek.addEventListener("input", () => { seeking = true; });
  seek.addEventListener("change", () => {
    seeking = false;
    seekTo(Number(seek.value));
    screen.focus();
  });
  stepBack.addEventListener("click", () => timelineButton(6));
  stepForward.addEventListener("click", () => timelineButton(7));
  linkButton.addEventListener("click", (event) => {
    const address = linkToMoment(event.shiftKey);
    if (!address) return;
    const told = () => { status.textContent = "Link copied: " + address; };
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(address).then(told, () => { status.textContent = address; });
    else
      status.textContent = address;
  });

  // ---- The clip (page_clip.js) --------------------------------------------------------

  const clips = korvanClip({
    module: () => (module && runState !== "idle" ? module : null),
    program: () => runProgram, folder: () => runFolder,
    wasmBinary: () => options.wasmBinary,
    rangeAddress, download,
    tell: (text) => { status.textContent = text; },
  });
  $("clip").addEventListener("click", () => { clips.clip(); screen.focus(); });

  // ---- Wiring ------------------------------------------------------------------------

  if (params.get("program") === "korvan4")
    document.querySelector('input[value="korvan4"]').checked = true;
  for (const choice of lookChoices)
    choice.addEventListener("change", () => { if (choice.checked) setLook(choice.value); });
  setLook(look);
  startButton.addEventListener("click", start);
  fullscreenButton.addEventListener("click", toggleFullscreen);
  screenshotButton.addEventListener("click", saveScreenshot);
  // For touch: the pause key, Esc (korvan4's scroller) and the stop, as buttons.
  pauseButton.addEventListener("click", () => { if (run) sendKey("Pause", "Pause", 0); });
  escapeButton.addEventListener("click", () => { if (run) sendKey("Escape", "Escape", 0); });
  stopButton.addEventListener("click", () => { if (run) module._korvan_stop(); });
  motionChoice.addEventListener("change", () => {
    chooseMotion();
    screen.focus();
  });
  window.addEventListener("keydown", onKeyDown);
  document.addEventListener("visibilitychange", () => {
    if (module) module._korvan_hide(document.hidden ? 1 : 0);
  });
  player.addEventListener("click", () => screen.focus());
  new ResizeObserver(scheduleDraw).observe(screen);
  scheduleDraw();
  showStatus();

  const options = { page: pageHooks };
  // The single-file page carries the module's code in itself.
  if (typeof korvanWasm === "string")
    options.wasmBinary = Uint8Array.from(atob(korvanWasm), (c) => c.charCodeAt(0));
  createKorvan(options).then((m) => {
    module = m;
    startButton.disabled = fullscreenButton.disabled = screenshotButton.disabled = false;
    startButton.textContent = "Start";
    chooseMotion();
  }, (error) => {
    // Opened as a file, a page may not fetch the module beside it.
    status.textContent = location.protocol === "file:"
      ? "Opened as a file, this page cannot load its module: open korvan.html (the whole " +
        "page in one file) instead, or serve this folder (python3 -m http.server) and open " +
        "it through the server."
      : "This browser cannot run the demos: " + error;
  });

  // For the tests and the benchmark: the run as the page sees it.
  window.korvanPage = {
    get state() { return runState; },
    virtualSeconds: () => module ? module._korvan_virtual_seconds() : 0,
    lastKeySeconds: () => module ? module._korvan_last_key_seconds() : -1,
    motion: () => module ? motionModes[module._korvan_motion()] : motionChoice.value,
    hostHz: () => forcedHz || hostHz,
    timing,
    get look() { return look; },
    // The timeline as the page shows it, a moment asked for, and the link it would copy.
    timeline: timelineNow,
    seek: seekTo,
    link: (range) => linkToMoment(range),
    // The Clip without its download: its link, and its GIF as base64.
    async clip() {
      const made = await clips.make();
      if (!made) return null;
      let text = "";
      for (let i = 0; i < made.gif.length; i += 0x8000)
        text += String.fromCharCode.apply(null, made.gif.subarray(i, i + 0x8000));
      return { link: made.link, gif: btoa(text), from: made.from, until: made.until, keys: made.keys };
    },
    clipTiming: clips.timing,
    // The frame's pixels at its native size, RGBA, as base64.
    frame() {
      const pixels = frameContext.getImageData(0, 0, frame.width, frame.height).data;
      let text = "";
      for (let i = 0; i < pixels.length; i += 0x8000)
        text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
      return { width: frame.width, height: frame.height, rgba: btoa(text) };
    },
  };
})();
