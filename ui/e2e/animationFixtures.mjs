// Pictures made in code for the animation suite and its bench: a small GIF writer
// (uncompressed LZW: a clear code often enough that codes stay 9 bits wide) and
// two-colour PNGs, so every placed pixel has a known colour.

import { deflateSync } from 'node:zlib';

function subBlocks(bytes) {
  const out = [];
  for (let i = 0; i < bytes.length; i += 255) {
    const part = bytes.subarray(i, i + 255);
    out.push(Buffer.from([part.length]), Buffer.from(part));
  }
  out.push(Buffer.from([0]));
  return Buffer.concat(out);
}

function lzw(indices) {
  const CLEAR = 256;
  const END = 257;
  const bytes = [];
  let acc = 0;
  let bits = 0;
  const put = (code) => {
    acc |= code << bits;
    bits += 9;
    while (bits >= 8) {
      bytes.push(acc & 255);
      acc >>>= 8;
      bits -= 8;
    }
  };
  for (let i = 0; i < indices.length; i++) {
    if (i % 250 === 0) put(CLEAR);
    put(indices[i]);
  }
  put(END);
  if (bits > 0) bytes.push(acc & 255);
  return Buffer.from(bytes);
}

/**
 * An animated GIF of width × height whose frames are each split in two halves:
 * frames = [{ left: [r,g,b], right: [r,g,b], delayCs }].
 */
export function twoToneGif(width, height, frames) {
  const palette = Buffer.alloc(768);
  frames.forEach((f, i) => {
    palette.set(f.left, (2 * i) * 3);
    palette.set(f.right, (2 * i + 1) * 3);
  });
  const head = Buffer.alloc(13);
  head.write('GIF89a', 0, 'ascii');
  head.writeUInt16LE(width, 6);
  head.writeUInt16LE(height, 8);
  head.set([0xf7, 0, 0], 10);
  const loop = Buffer.from([0x21, 0xff, 0x0b, ...Buffer.from('NETSCAPE2.0', 'ascii'), 3, 1, 0, 0, 0]);
  const parts = [head, palette, loop];
  frames.forEach((f, i) => {
    const gce = Buffer.from([0x21, 0xf9, 4, 0, f.delayCs & 255, f.delayCs >> 8, 0, 0]);
    const desc = Buffer.alloc(10);
    desc[0] = 0x2c;
    desc.writeUInt16LE(width, 5);
    desc.writeUInt16LE(height, 7);
    const indices = new Uint8Array(width * height);
    for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) indices[y * width + x] = 2 * i + (x < width / 2 ? 0 : 1);
    parts.push(gce, desc, Buffer.from([8]), subBlocks(lzw(indices)));
  });
  parts.push(Buffer.from([0x3b]));
  return Buffer.concat(parts);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const sum = Buffer.alloc(4);
  sum.writeUInt32BE(crc(body));
  return Buffer.concat([len, body, sum]);
}

/** An RGB PNG whose top half is `top` and bottom half `bottom`. */
export function twoTonePng(width, height, top, bottom) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc(height * (1 + width * 3));
  for (let y = 0; y < height; y++) {
    const c = y < height / 2 ? top : bottom;
    for (let x = 0; x < width; x++) rows.set(c, y * (1 + width * 3) + 1 + x * 3);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/**
 * Decodes an animated GIF or WebP with the browser's own image decoder (not the
 * program's), in `page`: frame count, each frame's duration in ms, and the RGBA of
 * the given points of the given frames.
 */
export async function decodeAnimation(page, bytes, type, probes) {
  return page.evaluate(
    async ({ b64, type, probes }) => {
      const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const decoder = new ImageDecoder({ data, type });
      await decoder.tracks.ready;
      const count = decoder.tracks.selectedTrack.frameCount;
      const durations = [];
      const pixels = [];
      for (let i = 0; i < count; i++) {
        const { image } = await decoder.decode({ frameIndex: i });
        durations.push(Math.round(image.duration / 1000));
        const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
        const ctx = canvas.getContext('2d');
        ctx.drawImage(image, 0, 0);
        for (const p of probes.filter((p) => p.frame === i)) pixels.push({ ...p, rgba: [...ctx.getImageData(p.x, p.y, 1, 1).data] });
        image.close();
      }
      return { count, durations, pixels };
    },
    { b64: Buffer.from(bytes).toString('base64'), type, probes },
  );
}

/** A long GIF for measuring: `count` frames, each a coloured field with a bar that walks across. */
export function walkingBarGif(width, height, count, delayCs) {
  const palette = Buffer.alloc(768);
  for (let c = 0; c < 16; c++) palette.set([(c * 53) & 255, (c * 97) & 255, (c * 151) & 255], c * 3);
  const head = Buffer.alloc(13);
  head.write('GIF89a', 0, 'ascii');
  head.writeUInt16LE(width, 6);
  head.writeUInt16LE(height, 8);
  head.set([0xf7, 0, 0], 10);
  const parts = [head, palette, Buffer.from([0x21, 0xff, 0x0b, ...Buffer.from('NETSCAPE2.0', 'ascii'), 3, 1, 0, 0, 0])];
  const indices = new Uint8Array(width * height);
  for (let i = 0; i < count; i++) {
    const bar = (i * 7) % width;
    for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) indices[y * width + x] = x >= bar && x < bar + 20 ? (i + 8) % 16 : i % 16;
    const desc = Buffer.alloc(10);
    desc[0] = 0x2c;
    desc.writeUInt16LE(width, 5);
    desc.writeUInt16LE(height, 7);
    parts.push(Buffer.from([0x21, 0xf9, 4, 0, delayCs & 255, delayCs >> 8, 0, 0]), desc, Buffer.from([8]), subBlocks(lzw(indices)));
  }
  parts.push(Buffer.from([0x3b]));
  return Buffer.concat(parts);
}
