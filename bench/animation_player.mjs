// A long animation project in the browser mode: a 268-frame GIF and 60 photos.
// Prints the time to the first drawn scene and to the full strip, how playback at
// 50 ms per scene keeps time (scene changes against the clock, frames the page
// missed), and the frames missed while the strip is scrolled by the wheel.
//   node bench/animation_player.mjs PROGRAM [SECONDS]
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { walkingBarGif } from '../ui/e2e/animationFixtures.mjs';
import { closedPort } from '../ui/e2e/doubles.mjs';
import { launchBrowser, programEnv, startProgram } from '../ui/e2e/harness.mjs';

const program = process.argv[2];
const seconds = Number(process.argv[3] ?? 10);
const FRAMES = 268;
const PHOTOS = 60;
// Phone-sized photos by default; MAX_SIDE=5120 takes the largest wallpapers too.
const MAX_SIDE = Number(process.env.MAX_SIDE ?? 2560);

function wallpaperJpegs() {
  const found = [];
  const walk = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else {
        const m = /^(\d+)x(\d+)\.jpg$/.exec(e.name);
        if (m && Math.max(+m[1], +m[2]) <= MAX_SIDE && statSync(p).size > 100_000) found.push(p);
      }
    }
  };
  walk('/usr/share/wallpapers');
  return found.sort();
}

const stats = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  const q = (f) => s[Math.min(s.length - 1, Math.floor(f * s.length))];
  return { n: s.length, mean: s.reduce((a, b) => a + b, 0) / s.length, p50: q(0.5), p95: q(0.95), max: s[s.length - 1] };
};
const fmt = (o) => Object.entries(o).map(([k, v]) => `${k} ${Number.isInteger(v) ? v : v.toFixed(1)}`).join(', ');

const work = mkdtempSync(path.join(tmpdir(), 'quillo-bench-anim-'));
let server;
let context;
try {
  mkdirSync(path.join(work, 'in'));
  const gif = path.join(work, 'in', 'long.gif');
  writeFileSync(gif, walkingBarGif(400, 300, FRAMES, 5));
  const jpegs = wallpaperJpegs();
  if (jpegs.length === 0) throw new Error('no JPEGs under /usr/share/wallpapers (apt-get install plasma-workspace-wallpapers)');
  const photos = Array.from({ length: PHOTOS }, (_, i) => {
    const p = path.join(work, 'in', `사진${i + 1}.jpg`);
    copyFileSync(jpegs[i % jpegs.length], p);
    return p;
  });
  const dialogs = path.join(work, 'dialogs.json');
  writeFileSync(dialogs, JSON.stringify({ 'shell:open_files': [[gif, ...photos]] }));
  const nowhere = 'http://127.0.0.1:' + (await closedPort());
  const started = await startProgram(
    path.resolve(program),
    ['--dialog-script', dialogs],
    programEnv(work, { XDG_CACHE_HOME: path.join(work, 'cache'), QUILLO_UPDATE_URL: nowhere, QUILLO_BANNER_ORIGIN: nowhere }),
  );
  server = started.child;
  context = await launchBrowser(path.join(work, 'profile'), { width: 1400, height: 900 });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(started.address.href);
  await page.getByRole('tab', { name: 'GIF 편집' }).click();
  const ws = page.locator('[data-workspace="gif"]');

  const t0 = Date.now();
  await ws.getByText('움직이는 GIF 만들기').click();
  await ws.locator('canvas.player-surface[data-drawn]').waitFor({ timeout: 600_000 });
  const firstScene = Date.now() - t0;
  await ws.locator('.scene-card').nth(FRAMES + PHOTOS - 1).waitFor({ timeout: 600_000 });
  const allScenes = Date.now() - t0;
  console.log(`load      ${FRAMES}-frame GIF + ${PHOTOS} photos: first scene drawn ${firstScene} ms, all ${FRAMES + PHOTOS} cards ${allScenes} ms`);

  // Every scene at 50 ms, through the custom chip as a user would.
  await ws.getByRole('button', { name: '직접' }).click();
  await page.keyboard.type('0.05');
  await page.keyboard.press('Enter');

  const record = () =>
    page.evaluate(() => {
      const w = window;
      w.__bench = { draws: [], frames: [] };
      const canvas = document.querySelector('[data-workspace="gif"] canvas.player-surface');
      w.__benchObserver = new MutationObserver(() => w.__bench.draws.push(performance.now()));
      w.__benchObserver.observe(canvas, { attributes: true, attributeFilter: ['data-drawn'] });
      const tick = (t) => {
        w.__bench.frames.push(t);
        if (w.__bench) w.__benchRaf = requestAnimationFrame(tick);
      };
      w.__benchRaf = requestAnimationFrame(tick);
    });
  const collect = () =>
    page.evaluate(() => {
      const w = window;
      cancelAnimationFrame(w.__benchRaf);
      w.__benchObserver.disconnect();
      const out = w.__bench;
      w.__bench = null;
      return out;
    });
  const gaps = (ts) => ts.slice(1).map((t, i) => t - ts[i]);

  await page.mouse.move(5, 5);
  await record();
  await page.keyboard.press('Space');
  await page.waitForTimeout(seconds * 1000);
  await page.keyboard.press('Space');
  const play = await collect();
  const changes = gaps(play.draws);
  const frameGaps = gaps(play.frames);
  const expected = Math.floor((seconds * 1000) / 50);
  const late = changes.filter((g) => g > 50 + 1000 / 60).length;
  console.log(`playback  ${seconds} s at 50 ms per scene: ${play.draws.length} scenes drawn of ${expected} due (${(100 * play.draws.length / expected).toFixed(1)} %), ${late} shown more than one frame late`);
  console.log(`          time between scenes: ${fmt(stats(changes))} ms`);
  console.log(`          page frames: ${frameGaps.length + 1}, dropped (gap over 2 frames) ${frameGaps.filter((g) => g > 2000 / 60).length}, longest gap ${Math.max(...frameGaps).toFixed(1)} ms`);

  const strip = await ws.locator('.scene-strip').boundingBox();
  await page.mouse.move(strip.x + strip.width / 2, strip.y + strip.height / 2);
  await record();
  for (let i = 0; i < 150; i++) {
    await page.mouse.wheel(0, 120);
    await page.waitForTimeout(16);
  }
  const scroll = await collect();
  const scrollGaps = gaps(scroll.frames);
  const scrolled = await ws.locator('.strip-row').evaluate((r) => [r.scrollLeft, r.scrollWidth - r.clientWidth]);
  console.log(`scrolling 150 wheel steps over the strip: scrolled ${Math.round(scrolled[0])} of ${scrolled[1]} px; page frames ${scrollGaps.length + 1}, dropped ${scrollGaps.filter((g) => g > 2000 / 60).length}, longest gap ${Math.max(...scrollGaps).toFixed(1)} ms`);
} finally {
  await context?.close().catch(() => {});
  server?.kill();
  rmSync(work, { recursive: true, force: true });
}
