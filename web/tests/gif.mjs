// A small GIF reader for the tests: the screen size, whether the loop extension is there,
// and every picture as the screen shows it after it (RGBA), with its rectangle and delay.
// Strict where the page's encoder must be: codes at the decoder's width, the end code
// last in every picture's data.
export function decodeGif(bytes) {
  let at = 0;
  const byte = () => bytes[at++];
  const word = () => { const v = bytes[at] | (bytes[at + 1] << 8); at += 2; return v; };
  const text = (n) => { const t = String.fromCharCode(...bytes.subarray(at, at + n)); at += n; return t; };
  const subBlocks = () => {
    const parts = [];
    for (let n = byte(); n; n = byte()) { parts.push(bytes.subarray(at, at + n)); at += n; }
    const all = new Uint8Array(parts.reduce((s, p) => s + p.length, 0));
    let o = 0;
    for (const p of parts) { all.set(p, o); o += p.length; }
    return all;
  };
  if (text(6) !== "GIF89a") throw new Error("no GIF89a header");
  const width = word(), height = word(), packed = byte();
  at += 2;
  if (packed & 0x80) throw new Error("a global colour table: the page's GIFs have none");
  const screen = new Uint8Array(width * height * 4);
  for (let i = 3; i < screen.length; i += 4) screen[i] = 255;
  const gif = { width, height, loops: false, pictures: [] };
  let delay = 0;
  for (;;) {
    const kind = byte();
    if (kind === 0x3b) break;
    if (kind === 0x21) {
      const label = byte();
      const data = subBlocks();
      if (label === 0xf9) delay = data[1] | (data[2] << 8);
      if (label === 0xff) {
        const id = String.fromCharCode(...data.subarray(0, 11));
        const rest = data.subarray(11);
        if (id === "NETSCAPE2.0" && rest.length === 3 && rest[0] === 1 && rest[1] === 0 && rest[2] === 0)
          gif.loops = true;
      }
      continue;
    }
    if (kind !== 0x2c) throw new Error(`unexpected block ${kind} at ${at - 1}`);
    const left = word(), top = word(), w = word(), h = word(), flags = byte();
    if (!(flags & 0x80)) throw new Error("a picture without its colour table");
    const colours = 2 << (flags & 7);
    const table = bytes.subarray(at, at + colours * 3);
    at += colours * 3;
    const minCodeSize = byte();
    const indices = lzwDecode(subBlocks(), minCodeSize, w * h);
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) {
        const c = indices[y * w + x], o = ((top + y) * width + left + x) * 4;
        screen[o] = table[c * 3]; screen[o + 1] = table[c * 3 + 1]; screen[o + 2] = table[c * 3 + 2];
      }
    gif.pictures.push({ left, top, width: w, height: h, delay, screen: screen.slice() });
  }
  return gif;
}

function lzwDecode(data, minCodeSize, count) {
  const clear = 1 << minCodeSize, end = clear + 1;
  const out = new Uint8Array(count);
  let prefix = new Int32Array(4096), suffix = new Uint8Array(4096), first = new Uint8Array(4096);
  let length = new Int32Array(4096);
  let size, width, previous, written = 0, bit = 0;
  const reset = () => {
    for (let i = 0; i < clear; ++i) { prefix[i] = -1; suffix[i] = i; first[i] = i; length[i] = 1; }
    size = end + 1; width = minCodeSize + 1; previous = -1;
  };
  reset();
  const put = (code) => {
    const n = length[code];
    if (written + n > count) throw new Error("more pixels than the picture holds");
    for (let i = n - 1, c = code; i >= 0; --i, c = prefix[c]) out[written + i] = suffix[c];
    written += n;
  };
  for (;;) {
    if (bit + width > data.length * 8) throw new Error("the picture's data end before its end code");
    let code = 0;
    for (let i = 0; i < width; ++i, ++bit) code |= ((data[bit >> 3] >> (bit & 7)) & 1) << i;
    if (code === clear) { reset(); continue; }
    if (code === end) break;
    if (code > size || (code === size && previous < 0)) throw new Error(`bad code ${code}`);
    if (previous >= 0 && size < 4096) {
      prefix[size] = previous;
      first[size] = first[previous];
      suffix[size] = code < size ? first[code] : first[previous];
      length[size] = length[previous] + 1;
      ++size;
      if (size === 1 << width && width < 12) ++width;
    }
    put(code);
    previous = code;
  }
  if (written !== count) throw new Error(`${written} pixels of ${count}`);
  if (((bit + 7) >> 3) !== data.length) throw new Error("data after the end code");
  return out;
}
