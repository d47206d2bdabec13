// The kept work at its largest expected size, in browser mode: 500 photos, each with crops
// for two ratios, a curve and two insets, and an animation project of 300 scenes. Measures
// how long the page's main thread is held by one save of each workspace, and how long a
// start takes from navigation until both workspaces have drawn what was kept.
// Run by hand (never part of the tests):
//   node bench/kept_session.mjs PROGRAM [RUNS]
//   TRACE=file node bench/kept_session.mjs ...   also keeps the browser's trace of the first start
// PROGRAM is a built quillo-thumbnail (the Release build in build-bench is the fair one).

import { spawn } from 'node:child_process';
import { linkSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startTrace } from './trace.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(root, 'ui', 'package.json'));
const { chromium } = require('playwright-core');
const { png } = await import(path.join(root, 'ui', 'e2e', 'harness.mjs'));

const [program, runsText = '3'] = process.argv.slice(2);
if (!program) {
  console.error('usage: node bench/kept_session.mjs PROGRAM [RUNS]');
  process.exit(2);
}
const PHOTOS = 500;
const SCENES = 300;

const work = mkdtempSync(path.join(tmpdir(), 'quillo-kept-bench-'));
const pictures = path.join(work, 'pictures');
mkdirSync(pictures);
writeFileSync(path.join(pictures, 'one.png'), png(1200, 800));
const photoPaths = Array.from({ length: PHOTOS }, (_, i) => {
  const p = path.join(pictures, `photo-${String(i + 1).padStart(3, '0')}.png`);
  linkSync(path.join(pictures, 'one.png'), p);
  return p;
});

const rect = (x, y, w, h) => ({ x, y, w, h });
const thumbnail = {
  photos: photoPaths.map((p, i) => ({
    path: p,
    name: path.basename(p),
    width: 1200,
    height: 800,
    fileSize: 123456,
    animated: false,
    frameCount: 1,
    crops: { '1:1': rect(100 + (i % 50), 0, 800, 800), '4:5': rect(200, 0, 640, 800) },
    curve: [{ x: 0, y: 8 }, { x: 96, y: 120 }, { x: 255, y: 250 }],
    zooms: [
      { src: rect(300, 300, 60, 60), dest: rect(20, 20, 180, 180) },
      { src: rect(500, 200, 40, 40), dest: rect(600, 20, 160, 160) },
    ],
  })),
  selectedPath: photoPaths[0],
  selectedKey: '1:1',
  remembered: {},
};
const sources = Array.from({ length: SCENES }, (_, i) => ({ id: `f${2 * i + 1}`, path: photoPaths[i], name: path.basename(photoPaths[i]), kind: 'photo', count: 1, thumb: photoPaths[i] }));
const scenes = sources.map((s, i) => ({ id: `s${2 * i + 2}`, src: s.path, thumb: s.thumb, baseMs: 500, width: 1200, height: 800, origin: s.id }));
const animation = {
  project: {
    title: '벤치',
    sources,
    scenes,
    excluded: scenes.filter((_, i) => i % 7 === 0).map((s) => s.id),
    delays: Object.fromEntries(scenes.filter((_, i) => i % 3 === 0).map((s) => [s.id, 700])),
    size: { width: 800, height: 800 },
    allowOutside: true,
    places: Object.fromEntries(scenes.filter((_, i) => i % 2 === 0).map((s, i) => [s.id, { scale: 1 + (i % 5) / 10, x: 0.1, y: -0.05 }])),
  },
};

const stats = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, worst ${sorted.at(-1).toFixed(1)} ms (${sorted.length} runs)`;
};

const restoreTimes = [];
const readTimes = [];
const roundTrips = [];
const drawTimes = [];
const animationTimes = [];
const saveTimes = [];
try {
  for (let run = 0; run < Number(runsText); run++) {
    // Each start reads the same kept files, written afresh.
    const data = path.join(work, `data-${run}`, 'com.quillo.thumbnail');
    mkdirSync(data, { recursive: true });
    writeFileSync(path.join(data, 'session-thumbnail.json'), JSON.stringify(thumbnail));
    writeFileSync(path.join(data, 'session-animation.json'), JSON.stringify(animation));
    const env = { ...process.env, XDG_DATA_HOME: path.dirname(data), XDG_CACHE_HOME: path.join(work, 'cache'), QUILLO_UPDATE_URL: 'http://127.0.0.1:9', QUILLO_BANNER_ORIGIN: 'http://127.0.0.1:9' };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(program, ['serve', '--no-open', '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'], env });
    const address = await new Promise((resolve) => createInterface({ input: child.stdout }).once('line', (l) => resolve(l.trim())));
    const context = await chromium.launchPersistentContext(path.join(work, `profile-${run}`), {
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      viewport: { width: 1400, height: 900 },
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
    });
    try {
      const page = context.pages()[0] ?? (await context.newPage());
      // Every timer callback's run time, by the delay it was set with: the saves run in the
      // page's own timers, so their main-thread time is measured where they happen.
      await page.addInitScript(() => {
        window.__timers = [];
        const set = window.setTimeout.bind(window);
        window.setTimeout = (fn, delay, ...rest) =>
          set(() => {
            const t0 = performance.now();
            fn(...rest);
            window.__timers.push({ delay, ms: performance.now() - t0 });
          }, delay);
      });
      // The browser's own trace of the start: what ran on the page's thread, and when each request went and came.
      const endTrace = process.env.TRACE && run === 0 ? await startTrace(page, process.env.TRACE) : null;
      await page.goto(address);
      // The list puts only the rows in view on the page; each row tells how long the list is.
      // The time is taken in the frame that first shows it: the driver's own round trip to
      // learn of it is no part of the start.
      await page.waitForFunction(
        (n) => {
          const drawn = document.querySelector('.photo-row')?.getAttribute('aria-setsize') === String(n) && document.querySelector('[data-testid="crop-box"]');
          if (drawn) window.__drawnAt ??= performance.now();
          return drawn;
        },
        PHOTOS,
        { polling: 'raf', timeout: 120_000 },
      );
      if (endTrace) {
        await page.waitForTimeout(1000);
        await endTrace();
      }
      const drawnAt = await page.evaluate(() => window.__drawnAt);
      restoreTimes.push(drawnAt);
      // The first call of the page is the read of what is kept: its request, and what follows its answer.
      const read = await page.evaluate(() => performance.getEntriesByType('resource').find((e) => e.name.includes('/api/invoke')));
      readTimes.push(read.startTime);
      roundTrips.push(read.responseEnd - read.startTime);
      drawTimes.push(drawnAt - read.responseEnd);
      // From the press reaching the page: the driver first waits for the tab to be still and hit.
      await page.evaluate(() => document.addEventListener('pointerdown', (e) => (window.__tabPressed = e.timeStamp), { capture: true, once: true }));
      await page.getByRole('tab', { name: 'GIF 편집' }).click();
      await page.waitForFunction(
        () => {
          const drawn = document.querySelectorAll('.scene-card').length > 0 && document.querySelectorAll('.source-row').length > 0;
          if (drawn) window.__stripAt ??= performance.now();
          return drawn;
        },
        null,
        { polling: 'raf', timeout: 120_000 },
      );
      animationTimes.push(await page.evaluate(() => window.__stripAt - window.__tabPressed));

      // One change in each workspace, then the save that follows it.
      await page.evaluate(() => (window.__timers = []));
      await page.locator('#anim-title').fill('벤치 2');
      await page.getByRole('tab', { name: '썸네일 변환' }).click();
      await page.locator('.photo-row').nth(1).click();
      await page.waitForTimeout(1500);
      const timers = await page.evaluate(() => window.__timers);
      const saves = timers.filter((t) => t.delay === 300 || t.delay === 1000);
      if (saves.length === 0) throw new Error('no save ran: ' + JSON.stringify(timers.slice(0, 20)));
      // One save callback writes both workspaces' records.
      saveTimes.push(Math.max(...saves.map((s) => s.ms)));
    } finally {
      await context.close();
      child.kill();
    }
  }
  console.log(`kept work: ${PHOTOS} photos (2 crops, a curve, 2 insets each) and ${SCENES} scenes`);
  console.log(`start to ${PHOTOS} rows and the crop editor drawn (from navigation): ${stats(restoreTimes)}`);
  console.log(`  of which: page loaded until it asks for the kept work:        ${stats(readTimes)}`);
  console.log(`            the read's round trip (program reads and checks):  ${stats(roundTrips)}`);
  console.log(`            answer to both workspaces drawn:                   ${stats(drawTimes)}`);
  console.log(`GIF tab to the restored strip and file list drawn:                 ${stats(animationTimes)}`);
  console.log(`one save of both workspaces, main thread:                          ${stats(saveTimes)}`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
