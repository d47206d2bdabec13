// Start-up of the browser mode, measured from spawning the program to its first printed line
// (the address) and to the page mounted in chromium. Run by bench/start_offline.sh.
//   node bench/start_offline.mjs PROGRAM SCENARIO RUNS
// SCENARIO: reachable (loopback stand-ins for both servers), silent (servers that accept a
// connection and never answer), builtin (the built-in addresses, as they are reachable from here).

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(root, 'ui', 'package.json'));
const { chromium } = require('playwright-core');
const { startBannerServer, startUpdateServer } = await import(path.join(root, 'ui', 'e2e', 'doubles.mjs'));

const [program, scenario = 'reachable', runsText = '5'] = process.argv.slice(2);
const runs = Number(runsText);

/** A server that takes connections and never says a word. */
async function silentServer() {
  const sockets = new Set();
  const server = createServer((s) => {
    sockets.add(s);
    s.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: 'http://127.0.0.1:' + server.address().port,
    close: () => {
      for (const s of sockets) s.destroy();
      server.close();
    },
  };
}

const work = mkdtempSync(path.join(tmpdir(), 'quillo-start-'));
const env = { ...process.env, XDG_DATA_HOME: path.join(work, 'data') };
delete env.DISPLAY;
delete env.WAYLAND_DISPLAY;
const servers = [];
if (scenario === 'reachable') {
  const banners = await startBannerServer({ rotateSeconds: 8, pictures: { 'a.png': Buffer.alloc(0) } });
  const updates = await startUpdateServer({ version: '0.0.1', release: Buffer.from('x'), chunks: 1, chunkDelayMs: 0 });
  servers.push(banners, updates);
  Object.assign(env, { QUILLO_BANNER_ORIGIN: banners.origin, QUILLO_UPDATE_URL: updates.origin });
} else if (scenario === 'silent') {
  const silent = await silentServer();
  servers.push(silent);
  Object.assign(env, { QUILLO_BANNER_ORIGIN: silent.origin, QUILLO_UPDATE_URL: silent.origin });
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});

const firstLine = [];
const mounted = [];
for (let i = 0; i < runs; i++) {
  // Each run is a first start of the day: the usage report is due every time.
  rmSync(path.join(work, 'data'), { recursive: true, force: true });
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const t0 = performance.now();
  const child = spawn(program, ['serve', '--no-open', '--port', '0'], { stdio: ['ignore', 'pipe', 'ignore'], env });
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', resolve);
    child.once('error', reject);
  });
  const t1 = performance.now();
  await page.goto(line.trim());
  await page.getByRole('tab', { name: '썸네일 변환' }).waitFor({ timeout: 60_000 });
  const t2 = performance.now();
  firstLine.push(t1 - t0);
  mounted.push(t2 - t0);
  await context.close();
  child.kill();
  await new Promise((resolve) => child.once('exit', resolve));
}
await browser.close();
for (const s of servers) await s.close();
rmSync(work, { recursive: true, force: true });

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs) => `median ${median(xs).toFixed(0)} ms (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)})`;
console.log(`${scenario.padEnd(10)} first line: ${fmt(firstLine)}; page mounted: ${fmt(mounted)}`);
