// A long animation project in the browser mode: a 268-frame GIF and 60 photos.
// Prints the time to the first drawn scene and to the full strip, how playback at
// 50 ms per scene keeps time (scene changes against the clock, frames the page
// missed), and the frames missed while the strip is scrolled by the wheel.
// Wall-clock figures depend on how busy the machine is, so it also prints figures that
// do not: how much of the page React renders again per scene change (counted through
// the hook a React developer tool would use, which production builds still call), and
// the main thread's script, style and layout time per scene change (from the browser's
// own counters), next to the load average.
//   node bench/animation_player.mjs PROGRAM [SECONDS]
//   TRACE=prefix node bench/animation_player.mjs ...   also keeps browser traces, prefix-playback.json and prefix-scrolling.json
//   (TRACE_JS=1 as well: with samples of the page's script, see trace.mjs)
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { walkingBarGif } from '../ui/e2e/animationFixtures.mjs';
import { closedPort } from '../ui/e2e/doubles.mjs';
import { launchBrowser, programEnv, startProgram } from '../ui/e2e/harness.mjs';
import { JS_SAMPLES } from './trace.mjs';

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
const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');

// Counts each React commit and the elements it rendered again: an element whose props
// object changed was rendered by its parent; a subtree React skipped keeps its children.
function countRenders() {
  const counts = { commits: 0, elements: 0, cards: 0 };
  window.__renders = counts;
  const walk = (fiber) => {
    for (let f = fiber; f; f = f.sibling) {
      const old = f.alternate;
      if (typeof f.type === 'string' && (!old || old.memoizedProps !== f.memoizedProps)) {
        counts.elements++;
        if (f.memoizedProps?.className?.startsWith?.('scene-card')) counts.cards++;
      }
      if (f.child && (!old || old.child !== f.child)) walk(f.child);
    }
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject(renderer) {
      this.renderers.set(1, renderer);
      return 1;
    },
    checkDCE() {},
    onScheduleFiberRoot() {},
    onCommitFiberRoot(_id, root) {
      counts.commits++;
      walk(root.current.child);
    },
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
  };
}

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
  await page.addInitScript(countRenders);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  await page.goto(started.address.href);
  await page.getByRole('tab', { name: 'GIF 편집' }).click();
  const ws = page.locator('[data-workspace="gif"]');

  const t0 = Date.now();
  await ws.getByText('움직이는 GIF 만들기').click();
  await ws.locator('canvas.player-surface[data-drawn]').waitFor({ timeout: 600_000 });
  const firstScene = Date.now() - t0;
  // The strip puts only the cards in view on the page; the player counts every scene.
  await ws.locator('.player-position', { hasText: `/${FRAMES + PHOTOS}장` }).waitFor({ timeout: 600_000 });
  const allScenes = Date.now() - t0;
  console.log(`load      ${FRAMES}-frame GIF + ${PHOTOS} photos: first scene drawn ${firstScene} ms, all ${FRAMES + PHOTOS} scenes ${allScenes} ms; load average ${load()}`);

  let before = null;
  const record = async () => {
    before = { metrics: await metrics(), renders: await page.evaluate(() => ({ ...window.__renders })) };
    await page.evaluate(() => {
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
  };
  const collect = async () => {
    const out = await page.evaluate(() => {
      const w = window;
      cancelAnimationFrame(w.__benchRaf);
      w.__benchObserver.disconnect();
      const got = w.__bench;
      w.__bench = null;
      return got;
    });
    const m = await metrics();
    const r = await page.evaluate(() => ({ ...window.__renders }));
    const ms = (name) => 1000 * (m[name] - before.metrics[name]);
    out.cost = {
      script: ms('ScriptDuration'),
      style: ms('RecalcStyleDuration'),
      layout: ms('LayoutDuration'),
      task: ms('TaskDuration'),
      commits: r.commits - before.renders.commits,
      elements: r.elements - before.renders.elements,
      cards: r.cards - before.renders.cards,
    };
    return out;
  };
  // The browser's own trace of the main thread (what ran, what was decoded and painted).
  const startTrace = async (phase) => {
    const events = [];
    const collectEvents = (e) => events.push(...e.value);
    cdp.on('Tracing.dataCollected', collectEvents);
    await cdp.send('Tracing.start', {
      categories: 'devtools.timeline,disabled-by-default-devtools.timeline,blink,cc,v8.execute' + JS_SAMPLES,
      transferMode: 'ReportEvents',
    });
    return async () => {
      const finished = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
      await cdp.send('Tracing.end');
      await finished;
      cdp.off('Tracing.dataCollected', collectEvents);
      const file = `${process.env.TRACE}-${phase}.json`;
      writeFileSync(file, JSON.stringify({ traceEvents: events }));
      console.log(`          trace of ${phase}: ${file} (${events.length} events)`);
    };
  };
  const perChange = (cost, n) =>
    `per scene change: ${(cost.commits / n).toFixed(1)} React commits, ${(cost.elements / n).toFixed(0)} elements and ${(cost.cards / n).toFixed(1)} strip cards rendered again; ` +
    `main thread ${(cost.task / n).toFixed(1)} ms (script ${(cost.script / n).toFixed(1)}, style ${(cost.style / n).toFixed(1)}, layout ${(cost.layout / n).toFixed(1)})`;
  const gaps = (ts) => ts.slice(1).map((t, i) => t - ts[i]);

  // Every scene at the same delay, typed into the custom chip as a user would; then the
  // same playing while the other workspace is shown, where the player must draw nothing.
  const playAt = async (delayMs) => {
    await ws.getByRole('button', { name: '직접' }).click();
    await page.keyboard.type(String(delayMs / 1000));
    await page.keyboard.press('Enter');
    // Space plays only when no control has the focus.
    await ws.locator('.scene-player .panel-title').click();
    await page.mouse.move(5, 5);
    const loadBefore = load();
    await record();
    const tracing = process.env.TRACE ? await startTrace(`playback-${delayMs}ms`) : null;
    await page.keyboard.press('Space');
    await page.waitForTimeout(seconds * 1000);
    await page.keyboard.press('Space');
    const play = await collect();
    if (tracing) await tracing();
    const changes = gaps(play.draws);
    const frameGaps = gaps(play.frames);
    const expected = Math.floor((seconds * 1000) / delayMs);
    const mean = stats(changes).mean;
    console.log(`playback  ${seconds} s at ${delayMs} ms per scene: ${play.draws.length} scenes drawn of ${expected} due (${(100 * play.draws.length / expected).toFixed(1)} %); mean time between scenes ${mean.toFixed(2)} ms, ${(100 * (mean - delayMs) / delayMs).toFixed(2)} % off the set delay`);
    console.log(`          time between scenes: ${fmt(stats(changes))} ms`);
    console.log(`          page frames: ${frameGaps.length + 1}, dropped (gap over 2 frames) ${frameGaps.filter((g) => g > 2000 / 60).length}, longest gap ${Math.max(...frameGaps).toFixed(1)} ms`);
    console.log(`          ${perChange(play.cost, play.draws.length)}`);
    console.log(`          load average before ${loadBefore}, after ${load()}`);
  };
  await playAt(50);
  await playAt(20);

  await ws.locator('.scene-player .panel-title').click();
  await page.keyboard.press('Space');
  await page.getByRole('tab', { name: '썸네일 변환' }).click();
  await record();
  await page.waitForTimeout(5000);
  const hidden = await collect();
  await page.getByRole('tab', { name: 'GIF 편집' }).click();
  await ws.locator('.scene-player .panel-title').click();
  await page.keyboard.press('Space');
  console.log(`hidden    5 s playing while the thumbnail workspace is shown: ${hidden.draws.length} scenes drawn (${(hidden.draws.length / 5).toFixed(1)} per second), ${hidden.cost.commits} React commits`);

  const strip = await ws.locator('.scene-strip').boundingBox();
  await page.mouse.move(strip.x + strip.width / 2, strip.y + strip.height / 2);
  await record();
  const scrollTracing = process.env.TRACE ? await startTrace('scrolling') : null;
  for (let i = 0; i < 150; i++) {
    await page.mouse.wheel(0, 120);
    await page.waitForTimeout(16);
  }
  const scroll = await collect();
  if (scrollTracing) await scrollTracing();
  const scrollGaps = gaps(scroll.frames);
  const scrolled = await ws.locator('.strip-row').evaluate((r) => [r.scrollLeft, r.scrollWidth - r.clientWidth]);
  console.log(`scrolling 150 wheel steps over the strip: scrolled ${Math.round(scrolled[0])} of ${scrolled[1]} px; page frames ${scrollGaps.length + 1}, dropped ${scrollGaps.filter((g) => g > 2000 / 60).length}, longest gap ${Math.max(...scrollGaps).toFixed(1)} ms`);
  const c = scroll.cost;
  console.log(`          ${c.commits} React commits; main thread ${c.task.toFixed(0)} ms (script ${c.script.toFixed(0)}, style ${c.style.toFixed(0)}, layout ${c.layout.toFixed(0)}); load average ${load()}`);
} finally {
  await context?.close().catch(() => {});
  server?.kill();
  rmSync(work, { recursive: true, force: true });
}
