// What every end-to-end suite shares: the check counter, assertions, a PNG maker,
// the program started in serve mode and Debian's chromium.

import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { deflateSync, inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';

export const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const bin = path.resolve(uiDir, process.env.QUILLO_BIN ?? '../build-test/src/cli/quillo-thumbnail');
const browserPath = process.env.CHROMIUM ?? '/usr/bin/chromium';
export const artifacts = path.join(uiDir, 'e2e-artifacts');
export const WAIT = 15_000;

export const tally = { passed: 0, failed: 0 };
export async function check(name, fn) {
  try {
    await fn();
    tally.passed++;
    console.log('ok    ' + name);
  } catch (e) {
    tally.failed++;
    console.log('FAIL  ' + name + '\n      ' + String(e?.stack ?? e).split('\n').slice(0, 4).join('\n      '));
  }
}
export function assert(cond, message) {
  if (!cond) throw new Error(message);
}
export function near(a, b, message) {
  assert(Math.abs(a - b) <= 1, `${message}: ${a} is not ${b}`);
}

/** A small RGB PNG, so the probe has a real picture to decode; `pixel(x, y)` gives [r, g, b]. */
export function png(width, height, pixel = (x, y) => [(x * 60) & 255, (y * 80) & 255, 140]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  // Written straight into one buffer, so megapixel fixtures take a moment, not seconds.
  const stride = width * 3 + 1;
  const raw = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set(pixel(x, y), y * stride + 1 + x * 3);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** Decodes an 8-bit, non-interlaced grey, RGB or RGBA PNG (what the exporter writes): width, height, rgba(x, y). */
export function readPng(buffer) {
  assert(buffer.subarray(1, 4).toString('latin1') === 'PNG', 'not a PNG');
  let at = 8;
  let header;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.subarray(at + 4, at + 8).toString('latin1');
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[header.colour];
  assert(header.depth === 8 && header.interlace === 0 && channels, 'unsupported PNG ' + JSON.stringify(header));
  const raw = inflateSync(Buffer.concat(data));
  const stride = header.width * channels;
  const pixels = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      pixels[y * stride + i] = (x + predictor) & 255;
    }
  }
  const rgba = (x, y) => {
    const o = y * stride + x * channels;
    if (channels <= 2) return [pixels[o], pixels[o], pixels[o], channels === 2 ? pixels[o + 1] : 255];
    return [pixels[o], pixels[o + 1], pixels[o + 2], channels === 4 ? pixels[o + 3] : 255];
  };
  return { width: header.width, height: header.height, rgba };
}

export function firstLine(stream, ms) {
  return new Promise((resolve, reject) => {
    const rl = createInterface({ input: stream });
    const timer = setTimeout(() => reject(new Error('no address on stdout within ' + ms + ' ms')), ms);
    rl.once('line', (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
    rl.once('close', () => reject(new Error('the program closed stdout without printing its address')));
  });
}

/** The program's environment: its own data folders, never a display, and the maker's servers where given. */
export function programEnv(work, extra) {
  const env = { ...process.env, XDG_DATA_HOME: path.join(work, 'data'), ...extra };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return env;
}

/** programEnv with the maker's servers out of reach: a port nothing listens on. */
export function offlineEnv(work, extra = {}) {
  return programEnv(work, { QUILLO_UPDATE_URL: 'http://127.0.0.1:9', QUILLO_BANNER_ORIGIN: 'http://127.0.0.1:9', ...extra });
}

export async function startProgram(program, args, env) {
  const child = spawn(program, ['serve', '--no-open', '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'inherit'], env });
  const spawned = new Promise((_, reject) => child.once('error', reject));
  const address = new URL(await Promise.race([firstLine(child.stdout, WAIT), spawned]));
  return { child, address };
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The program's per-user data folder under `programEnv(work)`, where the page's settings and work are kept. */
export const keptFolder = (work) => path.join(work, 'data', 'com.quillo.thumbnail');

/** One kept file's record, or null while there is none (or it is being replaced). */
export function keptRecord(work, file) {
  try {
    return JSON.parse(readFileSync(path.join(keptFolder(work), file), 'utf8'));
  } catch {
    return null;
  }
}

/** A kept file's record once `until` holds for it; fails the check when it never does within WAIT. */
export async function keptRecordWhen(work, file, until) {
  const deadline = Date.now() + WAIT;
  let record = keptRecord(work, file);
  while (!until(record) && Date.now() < deadline) {
    await sleep(100);
    record = keptRecord(work, file);
  }
  assert(until(record), file + ' never held what was done: ' + JSON.stringify(record)?.slice(0, 400));
  return record;
}

/**
 * A setting as the program keeps it, once `until` holds for it; writes reach the disk a
 * moment after the page changes. After WAIT the last value is returned as it is.
 */
export async function keptSetting(work, key, until = (v) => v !== null) {
  const deadline = Date.now() + WAIT;
  for (;;) {
    const value = keptRecord(work, 'settings.json')?.[key] ?? null;
    if (until(value) || Date.now() > deadline) return value;
    await sleep(50);
  }
}

/** The secrets the printed address gives the page in its fragment: the call token and the file key. */
export function launchSecrets(address) {
  const params = new URLSearchParams(new URL(address).hash.slice(1));
  return { token: params.get('token') ?? '', key: params.get('key') ?? '' };
}

/** Debian's chromium, headless, with a fresh profile in `profileDir`. */
export function launchBrowser(profileDir, viewport = { width: 1280, height: 860 }) {
  return chromium.launchPersistentContext(profileDir, {
    executablePath: browserPath,
    headless: true,
    viewport,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
}

/**
 * The program in serve mode with scripted dialogs, and the page open in a fresh
 * chromium at the workspaces' size. Uncaught page errors gather in `pageErrors`.
 */
export async function openWorkspaces(work, dialogScript, env) {
  const started = await startProgram(bin, ['--dialog-script', dialogScript], env);
  const context = await launchBrowser(path.join(work, 'profile'), { width: 1400, height: 900 });
  const page = context.pages()[0] ?? (await context.newPage());
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  await page.goto(started.address.href);
  return { server: started.child, address: started.address, context, page, pageErrors };
}

/**
 * Drops files from this machine on the element, as close to a seller's drop as a headless
 * browser allows: the files are picked into a file input of the page (so the browser
 * reads them from disk, as it does a dragged file), put in a DataTransfer, and the
 * element gets dragenter, dragover and drop carrying it, at its centre.
 */
export async function dropFiles(page, files, selector = 'body') {
  const input = await page.evaluateHandle(() => {
    const i = document.createElement('input');
    i.type = 'file';
    i.multiple = true;
    i.hidden = true;
    document.body.append(i);
    return i;
  });
  await input.setInputFiles(files);
  await page.evaluate(
    ([i, sel]) => {
      const data = new DataTransfer();
      for (const f of i.files) data.items.add(f);
      i.remove();
      const target = document.querySelector(sel);
      const box = target.getBoundingClientRect();
      const at = { clientX: box.x + box.width / 2, clientY: box.y + box.height / 2 };
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, composed: true, dataTransfer: data, ...at }));
      }
    },
    [input, selector],
  );
  await input.dispose();
}
