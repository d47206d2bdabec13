// One run of bench/drops.sh.
//   node bench/drops.mjs PROGRAM [COUNT] [MB]
// The photos are one JPEG of the given size (a small picture padded after its end, as
// cameras pad theirs with previews), linked COUNT times under different names; the page
// reads them from disk, as it does files dragged from the file manager.

import { linkSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { dropFiles, launchBrowser, offlineEnv, png, startProgram } from '../ui/e2e/harness.mjs';

const [program, countText = '100', mbText = '10'] = process.argv.slice(2);
const count = Number(countText);
const bytes = Number(mbText) << 20;
const work = mkdtempSync(path.join(tmpdir(), 'quillo-drops-bench-'));
let server;
let context;
try {
  writeFileSync(path.join(work, 'source.png'), png(800, 600));
  execFileSync(program, ['export', '--out', work, '--channel', 'big:800x600:jpg:90', '--', path.join(work, 'source.png')], { stdio: 'ignore' });
  const jpeg = readdirSync(work).find((n) => n.endsWith('.jpg'));
  const padded = path.join(work, 'padded.jpg');
  const head = readFileSync(path.join(work, jpeg));
  writeFileSync(padded, Buffer.concat([head, Buffer.alloc(bytes - head.length, 0x5a)]));
  const photos = path.join(work, 'photos');
  mkdirSync(photos);
  const list = Array.from({ length: count }, (_, i) => {
    const to = path.join(photos, `사진-${String(i + 1).padStart(3, '0')}.jpg`);
    linkSync(padded, to);
    return to;
  });
  console.log(`${count} JPEGs of ${mbText} MB each (${((count * bytes) / (1 << 30)).toFixed(2)} GB)`);

  const cache = path.join(work, 'cache');
  const env = offlineEnv(work, { XDG_CACHE_HOME: cache });
  const started = await startProgram(program, [], env);
  server = started.child;
  context = await launchBrowser(path.join(work, 'profile'), { width: 1400, height: 900 });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(started.address.href);
  await page.getByText('채널 썸네일 만들기').waitFor({ timeout: 30_000 });
  // Timed in the page: from the drop to the end of the receiving line, and to the last row.
  await page.evaluate(() => {
    window.__drop = { received: 0, listed: 0 };
    const watch = new MutationObserver(() => {
      const t = performance.now();
      if (!window.__drop.received && window.__drop.seen && !document.querySelector('.drop-status')) window.__drop.received = t;
      if (document.querySelector('.drop-status')) window.__drop.seen = true;
    });
    watch.observe(document.body, { subtree: true, childList: true });
  });
  const t0 = await page.evaluate(() => performance.now());
  await dropFiles(page, list, '.empty-drop');
  // Only the rows in view are on the page; each tells how long the list is.
  await page.waitForFunction((n) => document.querySelector('.photo-row')?.getAttribute('aria-setsize') === String(n), count, { timeout: 600_000, polling: 50 });
  const listed = await page.evaluate(() => performance.now());
  const { received } = await page.evaluate(() => window.__drop);
  const stored = readdirSync(path.join(cache, 'quillo-thumbnail-drops', readdirSync(path.join(cache, 'quillo-thumbnail-drops'))[0])).length;
  console.log(`copies kept: ${stored}`);
  console.log(`drop to all received: ${((received - t0) / 1000).toFixed(2)} s (${((count * bytes) / (1 << 20) / ((received - t0) / 1000)).toFixed(0)} MB/s)`);
  console.log(`drop to all ${count} rows listed: ${((listed - t0) / 1000).toFixed(2)} s`);
} finally {
  await context?.close().catch(() => {});
  server?.kill();
  rmSync(work, { recursive: true, force: true });
}
