// One run of bench/thumbnail_list.sh: the program in serve mode, the photos of FOLDER picked
// through a scripted dialog, and chromium driving the thumbnail workspace.
//   node bench/thumbnail_list.mjs PROGRAM FOLDER small|originals
// "originals" answers the list-picture command with an error, so the rows show the full photos.

import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(root, 'ui', 'package.json'));
const { chromium } = require('playwright-core');

const [program, folder, mode = 'small'] = process.argv.slice(2);
const photos = readdirSync(folder).filter((f) => f.endsWith('.jpg')).sort().map((f) => path.join(folder, f));
const work = mkdtempSync(path.join(tmpdir(), 'quillo-list-run-'));
const script = path.join(work, 'dialogs.json');
writeFileSync(script, JSON.stringify({ 'shell:open_files': [photos] }));
const env = { ...process.env, XDG_DATA_HOME: path.join(work, 'data'), QUILLO_UPDATE_URL: 'http://127.0.0.1:9', QUILLO_BANNER_ORIGIN: 'http://127.0.0.1:9' };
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

/** Frame intervals (ms) seen by requestAnimationFrame while `act` runs. */
async function frameTimes(page, act) {
  await page.evaluate(() => {
    window.__frames = [];
    let last = performance.now();
    const tick = (t) => {
      window.__frames.push(t - last);
      last = t;
      if (window.__framing) requestAnimationFrame(tick);
    };
    window.__framing = true;
    requestAnimationFrame(tick);
  });
  await act();
  const frames = await page.evaluate(() => {
    window.__framing = false;
    return window.__frames.slice(1);
  });
  frames.sort((a, b) => a - b);
  const mean = frames.reduce((a, b) => a + b, 0) / Math.max(frames.length, 1);
  const p95 = frames[Math.min(frames.length - 1, Math.floor(frames.length * 0.95))] ?? 0;
  return `${frames.length} frames, mean ${mean.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, worst ${(frames.at(-1) ?? 0).toFixed(1)} ms`;
}

try {
  const page = context.pages()[0] ?? (await context.newPage());
  if (mode === 'originals') {
    await page.route('**/api/invoke', async (route) => {
      const body = route.request().postDataJSON();
      if (body?.cmd === 'list_pictures') return route.fulfill({ json: { ok: false, error: 'off for the comparison' } });
      return route.continue();
    });
  }
  await page.goto(address);
  const thumb = page.locator('[data-workspace="thumbnail"]');
  await thumb.getByText('채널 썸네일 만들기').waitFor();
  const start = Date.now();
  await thumb.getByText('채널 썸네일 만들기').click();
  // Only the rows in view are on the page; each tells how long the list is.
  await page.waitForFunction((n) => document.querySelector('.photo-row')?.getAttribute('aria-setsize') === String(n), photos.length, { timeout: 600_000, polling: 50 });
  const listed = Date.now() - start;
  // Every row in view shows its picture, loaded and decoded.
  await page.waitForFunction(
    () => {
      const r = document.querySelector('.photo-rows').getBoundingClientRect();
      const inView = [...document.querySelectorAll('.photo-row')].filter((el) => {
        const b = el.getBoundingClientRect();
        return b.bottom > r.top && b.top < r.bottom;
      });
      return inView.every((el) => {
        const img = el.querySelector('img.photo-thumb');
        return img && img.complete && img.naturalWidth > 0;
      });
    },
    null,
    { timeout: 600_000, polling: 100 },
  );
  const pictured = Date.now() - start;

  const list = thumb.locator('.photo-rows');
  const lb = await list.boundingBox();
  await page.mouse.move(lb.x + lb.width / 2, lb.y + lb.height / 2);
  const scrolling = await frameTimes(page, async () => {
    for (let i = 0; i < 40; i++) {
      await page.mouse.wheel(0, i < 20 ? 240 : -240);
      await new Promise((r) => setTimeout(r, 50));
    }
  });

  const box = await thumb.getByTestId('crop-box').boundingBox();
  const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  const dragging = await frameTimes(page, async () => {
    for (let i = 0; i < 60; i++) {
      const t = (i / 60) * Math.PI * 2;
      await page.mouse.move(from.x + Math.sin(t) * 80, from.y + Math.sin(t * 2) * 40);
      await new Promise((r) => setTimeout(r, 30));
    }
  });
  await page.mouse.up();

  console.log(`${mode.padEnd(9)} list shown ${listed} ms, pictures in view ${pictured} ms`);
  console.log(`${mode.padEnd(9)} scrolling the list: ${scrolling}`);
  console.log(`${mode.padEnd(9)} dragging a crop:    ${dragging}`);
} finally {
  await context.close();
  child.kill();
  rmSync(work, { recursive: true, force: true });
}
