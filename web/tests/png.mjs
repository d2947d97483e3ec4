// Reads a PNG as korvan-record writes it (8-bit palette, or 8-bit RGB or RGBA, not
// interlaced) into RGBA pixels, for comparing with the page's canvas.
import { inflateSync } from "node:zlib";

export function decodePng(bytes) {
  const signature = [137, 80, 78, 71, 13, 10, 26, 10];
  if (!signature.every((b, i) => bytes[i] === b)) throw new Error("not a PNG");
  let width = 0, height = 0, type = 0, palette = null;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const name = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (name === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || body[12] !== 0 || ![2, 3, 6].includes(type))
        throw new Error("unsupported PNG form");
    } else if (name === "PLTE") {
      palette = body;
    } else if (name === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = type === 3 ? 1 : type === 2 ? 3 : 4;
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? rows[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      rows[y * stride + x] = value & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    if (type === 3) {
      const index = rows[i];
      rgba[4 * i] = palette[3 * index];
      rgba[4 * i + 1] = palette[3 * index + 1];
      rgba[4 * i + 2] = palette[3 * index + 2];
      rgba[4 * i + 3] = 255;
    } else {
      for (let c = 0; c < 3; ++c) rgba[4 * i + c] = rows[channels * i + c];
      rgba[4 * i + 3] = channels === 4 ? rows[channels * i + 3] : 255;
    }
  }
  return { width, height, rgba };
}
