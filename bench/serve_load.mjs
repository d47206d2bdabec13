// Browser mode under hostile load, loopback only, each case bounded in time. While each case
// runs, a legitimate client in a thread of its own calls image_info every 100 ms; the case prints the server's peak
// memory above its idle figure and the legitimate calls' worst latency.
//   node bench/serve_load.mjs PROGRAM        (a Release build measures best: build-bench)
//   ONLY=TEXT node bench/serve_load.mjs ...   only the cases whose name holds TEXT
// Run by hand; never part of the tests. Stops by itself, in a few minutes.

import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { Worker } from 'node:worker_threads';
import { invoke } from './loopback_call.mjs';

const [program] = process.argv.slice(2);
if (!program) {
  console.error('usage: node bench/serve_load.mjs PROGRAM');
  process.exit(2);
}

const CASE_MS = 8_000;
// A flood runs until all of it is sent or the server hangs up, but never longer than this.
const FLOOD_MS = 90_000;
const CALL_TIMEOUT_MS = 5_000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const work = mkdtempSync(path.join(tmpdir(), 'quillo-load-'));
const picture = path.join(work, 'one.bmp');
// A 2 × 2 BMP: enough for image_info to decode a real file.
{
  const pixels = Buffer.from([255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0]);
  const header = Buffer.alloc(54);
  header.write('BM', 0);
  header.writeUInt32LE(54 + pixels.length, 2);
  header.writeUInt32LE(54, 10);
  header.writeUInt32LE(40, 14);
  header.writeInt32LE(2, 18);
  header.writeInt32LE(2, 22);
  header.writeUInt16LE(1, 26);
  header.writeUInt16LE(32, 28);
  writeFileSync(picture, Buffer.concat([header, pixels]));
}

const env = { ...process.env, XDG_DATA_HOME: path.join(work, 'data'), QUILLO_UPDATE_URL: 'http://127.0.0.1:9', QUILLO_BANNER_ORIGIN: 'http://127.0.0.1:9' };
delete env.DISPLAY;
delete env.WAYLAND_DISPLAY;
const child = spawn(program, ['serve', '--no-open', '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'], env });
const address = new URL(await new Promise((resolve, reject) => {
  createInterface({ input: child.stdout }).once('line', (line) => resolve(line.trim()));
  child.once('error', reject);
  setTimeout(() => reject(new Error('no address within 15 s')), 15_000);
}));
const port = Number(address.port);
const token = new URLSearchParams(address.hash.slice(1)).get('token');
const host = '127.0.0.1:' + port;

function rssKb() {
  try {
    const status = readFileSync(`/proc/${child.pid}/status`, 'utf8');
    return Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

/** The legitimate client, in its own thread; `stop` resolves each of its calls' { ms, ok }. */
function startCaller() {
  const worker = new Worker(new URL('./serve_load_caller.mjs', import.meta.url), {
    workerData: { server: { port, token }, picture, timeout: CALL_TIMEOUT_MS },
  });
  const results = new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  return { stop: () => (worker.postMessage('stop'), results) };
}

/** Runs `attack` for CASE_MS while sampling memory and timing the legitimate client. */
async function measure(name, attack) {
  const idle = rssKb();
  let peak = idle;
  let running = true;
  const sampler = (async () => {
    while (running) {
      peak = Math.max(peak, rssKb());
      await sleep(20);
    }
  })();
  const caller = startCaller();
  const { stop: stopAttack, finished = Promise.resolve(), report = () => '' } = await attack();
  await Promise.all([sleep(CASE_MS), Promise.race([finished, sleep(FLOOD_MS)])]);
  running = false;
  const results = await caller.stop();
  await sampler;
  stopAttack();
  const worst = Math.max(...results.map((r) => r.ms));
  const failed = results.filter((r) => !r.ok).length;
  const after = (await (async () => { await sleep(1_000); return rssKb(); })());
  console.log(
    `${name.padEnd(22)} peak +${((peak - idle) / 1024).toFixed(1).padStart(7)} MB   after +${((after - idle) / 1024).toFixed(1).padStart(7)} MB   ` +
      `worst call ${worst.toFixed(0).padStart(5)} ms   failed ${failed}/${results.length}${report()}`,
  );
}

/** A raw connection that swallows errors; destroyed by the returned stop. */
function rawSocket() {
  const socket = connect(port, '127.0.0.1');
  socket.on('error', () => {});
  socket.on('data', () => {});
  return socket;
}

/** Sends `head` then `chunk` as fast as the server reads it, up to `total` bytes or until it hangs up. */
function flood(head, chunk, total) {
  const socket = rawSocket();
  let sent = 0;
  let open = true;
  let finish;
  const finished = new Promise((resolve) => (finish = resolve));
  socket.on('close', () => {
    open = false;
    finish();
  });
  const pump = () => {
    while (open && sent < total) {
      sent += chunk.length;
      if (!socket.write(chunk)) return socket.once('drain', pump);
    }
    finish();
  };
  socket.once('connect', () => {
    socket.write(head);
    pump();
  });
  return {
    stop: () => socket.destroy(),
    finished,
    report: () => `   sent ${(sent / MB).toFixed(0)} MB${open ? '' : ', then cut off'}`,
  };
}

const MB = 1 << 20;
const cases = [
  ['header flood 500 MB', async () => flood(`GET / HTTP/1.1\r\nHost: ${host}\r\n`, Buffer.from(('X-Filler: ' + 'a'.repeat(1000) + '\r\n').repeat(64)), 500 * MB)],
  ['request line 300 MB', async () => flood('GET /', Buffer.alloc(64 * 1024, 'a'), 300 * MB)],
  ['40 slow clients', async () => {
    const sockets = Array.from({ length: 40 }, () => rawSocket());
    const line = `GET / HTTP/1.1\r\nHost: ${host}\r\nX-Slow: ` + 'a'.repeat(10_000) + '\r\n\r\n';
    let at = 0;
    const timer = setInterval(() => {
      for (const s of sockets) if (!s.destroyed) s.write(line[at % line.length]);
      at++;
    }, 500);
    return {
      stop: () => {
        clearInterval(timer);
        for (const s of sockets) s.destroy();
      },
    };
  }],
  ['16 event streams', async () => {
    const sockets = Array.from({ length: 16 }, () => {
      const s = rawSocket();
      s.write(`GET /api/events HTTP/1.1\r\nHost: ${host}\r\nX-Quillo-Token: ${token}\r\nAccept: text/event-stream\r\n\r\n`);
      return s;
    });
    return { stop: () => sockets.forEach((s) => s.destroy()) };
  }],
  ['200 idle connections', async () => {
    const sockets = Array.from({ length: 200 }, () => rawSocket());
    return { stop: () => sockets.forEach((s) => s.destroy()) };
  }],
  // Every slot taken by a socket that never finishes its headers, refilled as the server drops them.
  ['600 idle slots', async () => refilled(600, '')],
  // 600 sockets that each ask for the page and, once answered, ask again on a new connection.
  ['600 page loads', async () => refilled(600, `GET / HTTP/1.1\r\nHost: ${host}\r\n\r\n`)],
  ['64 event streams', async () => {
    let refused = 0;
    const sockets = Array.from({ length: 64 }, () => {
      const s = connect(port, '127.0.0.1');
      s.on('error', () => {});
      s.once('data', (d) => d.toString().startsWith('HTTP/1.1 503') && refused++);
      s.write(`GET /api/events HTTP/1.1\r\nHost: ${host}\r\nX-Quillo-Token: ${token}\r\n\r\n`);
      return s;
    });
    return { stop: () => sockets.forEach((s) => s.destroy()), report: () => `   refused ${refused}` };
  }],
  // A call of 31 MiB of JSON, four at a time, again and again: refused by its length.
  ['big bodies 31 MiB', async () => bigBodies(31 * MB, 4)],
  // Bodies just under the limit on many connections at once: the shared cap refuses the rest.
  ['bodies at the limit', async () => bigBodies(7.9 * MB, 16)],
  // Fifty list-picture calls at once, each for a photo of its own (none cached yet).
  ['50 list pictures', async (photos) => {
    const answers = { ok: 0, failed: 0 };
    const started = performance.now();
    let last = 0;
    const finished = Promise.all(
      photos.map((photo) =>
        invoke({ port, token }, { cmd: 'list_pictures', args: { paths: [photo], side: 160 } }, 120_000).then((r) => {
          answers[r.ok ? 'ok' : 'failed']++;
          last = performance.now() - started;
        }),
      ),
    );
    return { stop: () => {}, finished, report: () => `   ${answers.ok} made, ${answers.failed} failed, the last after ${(last / 1000).toFixed(1)} s` };
  },
  // Made before the clock starts: 280 MB of fixtures would otherwise be part of the case.
  () => Array.from({ length: 50 }, (_, i) => {
    const to = path.join(work, `photo-${i}.bmp`);
    writeFileSync(to, bmp(1600, 1200, i));
    return to;
  })],
];

/** A 24-bit BMP of `width` × `height` whose pixels depend on `seed`. */
function bmp(width, height, seed) {
  const stride = Math.ceil((width * 3) / 4) * 4;
  const header = Buffer.alloc(54);
  header.write('BM', 0);
  header.writeUInt32LE(54 + stride * height, 2);
  header.writeUInt32LE(54, 10);
  header.writeUInt32LE(40, 14);
  header.writeInt32LE(width, 18);
  header.writeInt32LE(height, 22);
  header.writeUInt16LE(1, 26);
  header.writeUInt16LE(24, 28);
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) for (let x = 0; x < width * 3; x++) pixels[y * stride + x] = (x + y + seed * 7) & 255;
  return Buffer.concat([header, pixels]);
}

/** One call with the token; whether it answered ok. */
/** `count` sockets that each send `head`, each opened again as soon as the server closes it. */
function refilled(count, head) {
  let sockets = [];
  let running = true;
  const refill = () => {
    sockets = sockets.filter((s) => !s.destroyed);
    while (running && sockets.length < count) {
      const s = rawSocket();
      if (head) s.write(head);
      s.on('close', () => running && setTimeout(refill, 10));
      sockets.push(s);
    }
  };
  refill();
  return {
    stop: () => {
      running = false;
      sockets.forEach((s) => s.destroy());
    },
  };
}

/** `parallel` connections that each send a call of `size` bytes of JSON, one after another until stopped. */
function bigBodies(size, parallel) {
  const element = JSON.stringify(picture) + ',';
  const count = Math.floor((size - 100) / element.length);
  // A name no command has: the whole cost is the server's reading of the body.
  const body = Buffer.from(JSON.stringify({ cmd: 'no_such_command', args: { paths: [] } }).replace('[]', '[' + element.repeat(count).slice(0, -1) + ']'));
  const statuses = {};
  let running = true;
  const one = () =>
    new Promise((resolve) => {
      const req = request(
        { host: '127.0.0.1', port, path: '/api/invoke', method: 'POST', agent: false, timeout: 30_000,
          headers: { Host: host, 'Content-Type': 'application/json', 'X-Quillo-Token': token, 'Content-Length': body.length } },
        (res) => {
          statuses[res.statusCode] = (statuses[res.statusCode] ?? 0) + 1;
          res.resume();
          res.on('end', resolve);
        },
      );
      req.on('timeout', () => req.destroy(new Error('timeout')));
      req.on('error', () => {
        statuses.cut = (statuses.cut ?? 0) + 1;
        resolve();
      });
      req.end(body);
    });
  for (let i = 0; i < parallel; i++) {
    void (async () => {
      while (running) await one();
    })();
  }
  return {
    stop: () => (running = false),
    finished: Promise.resolve(),
    report: () => `   ${(body.length / MB).toFixed(1)} MiB bodies: ${JSON.stringify(statuses)}`,
  };
}

try {
  // Warm up: the first calls load the page table and start the queue.
  for (let i = 0; i < 5; i++) await invoke({ port, token }, { cmd: 'image_info', args: { paths: [picture] } }, CALL_TIMEOUT_MS);
  await sleep(500);
  console.log(`program: ${program} (idle ${(rssKb() / 1024).toFixed(1)} MB)`);
  for (const [name, attack, prepare = () => undefined] of cases.filter(([n]) => !process.env.ONLY || n.includes(process.env.ONLY))) {
    const fixtures = prepare();
    await measure(name, () => attack(fixtures));
  }
} finally {
  child.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
