// The player draws a large canvas with the pixels the screen shows, and keeps showing the
// scene when the window is resized while it plays.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { twoTonePng } from '../animationFixtures.mjs';
import { WAIT, artifacts, assert, check, near, offlineEnv, openWorkspaces } from '../harness.mjs';

export default async function playerPixelsSuite() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-e2e-player-'));
  mkdirSync(path.join(work, 'in'));
  // Photos larger than any window shows them: the first sets the canvas.
  const photos = [
    ['a.png', [200, 40, 40], [40, 40, 200]],
    ['b.png', [40, 160, 60], [230, 210, 40]],
  ].map(([name, top, bottom]) => {
    const p = path.join(work, 'in', name);
    writeFileSync(p, twoTonePng(2400, 1500, top, bottom));
    return p;
  });
  const dialogs = path.join(work, 'dialogs.json');
  writeFileSync(dialogs, JSON.stringify({ 'shell:open_files': [photos] }));

  let server;
  let context;
  try {
    const opened = await openWorkspaces(work, dialogs, offlineEnv(work, { XDG_CACHE_HOME: path.join(work, 'cache') }));
    ({ server, context } = opened);
    const { page, pageErrors } = opened;
    await page.getByRole('tab', { name: 'GIF 편집' }).click();
    const ws = page.locator('[data-workspace="gif"]');
    await ws.getByText('움직이는 GIF 만들기').click();
    const surface = ws.locator('canvas.player-surface');
    await ws.locator('canvas.player-surface[data-drawn]').waitFor({ timeout: WAIT });

    // The canvas's pixels, and what is painted a quarter down its middle (a cleared canvas reads 0, 0, 0, 0).
    const drawing = () =>
      surface.evaluate((c) => ({
        width: c.width,
        height: c.height,
        drawn: c.dataset.drawn,
        centre: [...c.getContext('2d').getImageData(c.width >> 1, c.height >> 2, 1, 1).data],
      }));

    await check('player: a canvas larger than its place is drawn with the pixels shown', async () => {
      const box = await surface.boundingBox();
      const d = await drawing();
      assert(d.width < 1280, 'fewer pixels than the 1280-pixel surface: ' + d.width);
      near(d.width, box.width, 'as wide as shown');
      near(d.height, box.height, 'as tall as shown');
      assert(d.centre[3] === 255, 'the scene is painted: ' + d.centre);
    });

    await check('player: resized while playing, the scene on show is drawn again at once', async () => {
      // Two seconds a scene: the next is far from due when the window changes.
      await ws.getByRole('button', { name: '2초', exact: true }).click();
      await ws.locator('.scene-player .panel-title').click();
      await page.keyboard.press('Space');
      await ws.getByRole('button', { name: '멈추기 (스페이스바)' }).waitFor({ timeout: WAIT });
      const before = await drawing();
      await page.setViewportSize({ width: 1100, height: 760 });
      await page.waitForFunction((w) => document.querySelector('canvas.player-surface').width !== w, before.width, { timeout: WAIT });
      const after = await drawing();
      near(after.width, (await surface.boundingBox()).width, 'the new pixels are the new shown size');
      assert(after.drawn === before.drawn, 'the same scene is still on show');
      assert(after.centre[3] === 255 && after.centre.join() === before.centre.join(), `drawn again, not left blank: ${before.centre} then ${after.centre}`);
      mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: path.join(artifacts, 'player-resized-while-playing.png') });
      await page.keyboard.press('Space');
      await ws.getByRole('button', { name: '재생 (스페이스바)' }).waitFor({ timeout: WAIT });
    });

    await check('player: the page raised no uncaught errors', async () => {
      assert(pageErrors.length === 0, pageErrors.join('\n'));
    });
  } finally {
    await context?.close().catch(() => {});
    server?.kill();
    rmSync(work, { recursive: true, force: true });
  }
}
