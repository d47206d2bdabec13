// One run of bench/photo_rows.sh.
//   node bench/photo_rows.mjs PROGRAM [COUNT]
//   TRACE=file node bench/photo_rows.mjs ...   also keeps the browser's trace from the click to the first row

import { execFileSync, spawn } from 'node:child_process';
import { linkSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { png } from '../ui/e2e/harness.mjs';
import { startTrace } from './trace.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(root, 'ui', 'package.json'));
const { chromium } = require('playwright-core');

const [program, countText = '100'] = process.argv.slice(2);
const count = Number(countText);
const work = mkdtempSync(path.join(tmpdir(), 'quillo-rows-bench-'));

// Smooth gradients and fine grain, so the JPEG made from it weighs like a photo's.
let seed = 12345;
const photoLike = (x, y) => {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  const grain = (seed >> 16) & 15;
  return [((x * 255) / 4000 + grain) & 255, ((y * 255) / 3000 + grain) & 255, (128 + 100 * Math.sin(x / 97) * Math.cos(y / 61) + grain) & 255];
};

const photos = path.join(work, 'photos');
mkdirSync(photos);
writeFileSync(path.join(work, 'source.png'), png(4000, 3000, photoLike));
execFileSync(program, ['export', '--out', work, '--channel', 'big:4000x3000:jpg:92', '--', path.join(work, 'source.png')], { stdio: 'ignore' });
const list = Array.from({ length: count }, (_, i) => {
  const to = path.join(photos, `photo-${String(i + 1).padStart(3, '0')}.jpg`);
  linkSync(path.join(work, 'big_4000x3000_source.jpg'), to);
  return to;
});
console.log(`${count} JPEGs of 4000x3000 (12 megapixels)`);

// Before: no row until the one call with every path answered.
const started = performance.now();
execFileSync(program, ['call', 'image_info', '-'], { input: JSON.stringify({ paths: list }), stdio: ['pipe', 'ignore', 'ignore'] });
const oneCall = performance.now() - started;
console.log(`before (one image_info call): first row ${(oneCall / 1000).toFixed(2)} s, last row ${(oneCall / 1000).toFixed(2)} s`);

// After: the page in browser mode.
const script = path.join(work, 'dialogs.json');
writeFileSync(script, JSON.stringify({ 'shell:open_files': [list] }));
const env = { ...process.env, XDG_DATA_HOME: path.join(work, 'data'), XDG_CACHE_HOME: path.join(work, 'cache'), QUILLO_UPDATE_URL: 'http://127.0.0.1:9', QUILLO_BANNER_ORIGIN: 'http://127.0.0.1:9' };
delete env.DISPLAY;
delete env.WAYLAND_DISPLAY;
const child = spawn(program, ['serve', '--no-open', '--port', '0', '--dialog-script', script], { stdio: ['ignore', 'pipe', 'inherit'], env });
const address = await new Promise((resolve) => createInterface({ input: child.stdout }).once('line', (l) => resolve(l.trim())));
const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1400, height: 900 },
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(address);
  const thumb = page.locator('[data-workspace="thumbnail"]');
  await thumb.getByText('채널 썸네일 만들기').waitFor();
  // A seller adds photos once the window has started: its font is in and the hidden workspace
  // drawn. A click in the first instant measures the start as well (about 0.2 s more here).
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => document.querySelector('[data-workspace="gif"]').childElementCount > 0);
  // The list puts only the rows in view on the page; each row tells how long the list is.
  await page.evaluate(() => {
    // When the press reached the page: the driver first waits for the button to be still and
    // hit, which takes a while on a busy machine and is no part of the page.
    window.__pressed = null;
    document.addEventListener('pointerdown', (e) => (window.__pressed ??= e.timeStamp), { capture: true });
    window.__rows = [];
    new MutationObserver(() => {
      const rows = Number(document.querySelector('[data-workspace="thumbnail"] .photo-row')?.getAttribute('aria-setsize') ?? 0);
      if (rows !== (window.__rows.at(-1)?.rows ?? 0)) window.__rows.push({ rows, at: performance.now() });
    }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['aria-setsize'] });
  });
  // The browser's own trace of the main thread and the page's requests (what ran, what waited).
  const endTrace = process.env.TRACE ? await startTrace(page, process.env.TRACE) : null;
  const clicked = await page.evaluate(() => performance.now());
  await thumb.getByText('채널 썸네일 만들기').click();
  if (endTrace) {
    await page.waitForFunction(() => document.querySelector('[data-workspace="thumbnail"] .photo-row'), null, { timeout: 600_000, polling: 'raf' });
    await endTrace();
  }
  await page.waitForFunction((n) => document.querySelector('[data-workspace="thumbnail"] .photo-row')?.getAttribute('aria-setsize') === String(n), count, { timeout: 600_000, polling: 50 });
  const rows = await page.evaluate(() => window.__rows);
  const pressed = await page.evaluate(() => window.__pressed);
  const first = rows[0].at - clicked;
  const last = rows.at(-1).at - clicked;
  console.log(`after (a few photos per call): first row ${(first / 1000).toFixed(2)} s, last row ${(last / 1000).toFixed(2)} s`);
  console.log(`          from the press reaching the page: first row ${((rows[0].at - pressed) / 1000).toFixed(2)} s (the driver took ${((pressed - clicked) / 1000).toFixed(2)} s to press)`);
} finally {
  await context.close();
  // The program may still be writing list pictures into the work folder until it has gone.
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill();
  await gone;
  rmSync(work, { recursive: true, force: true });
}
