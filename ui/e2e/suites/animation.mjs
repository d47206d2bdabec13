// The animation workspace as a new user meets it: files picked through the dialog,
// cards dragged and left out, times set in the popover, a scene zoomed and moved,
// an undo, then a GIF and a WebP built and decoded here to compare with the player.

import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { decodeAnimation, twoToneGif, twoTonePng } from '../animationFixtures.mjs';
import { closedPort } from '../doubles.mjs';
import { WAIT, artifacts, assert, check, openWorkspaces, programEnv } from '../harness.mjs';

const W = 320;
const H = 240;

export default async function animationSuite() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-e2e-anim-'));
  const file = (name, bytes) => {
    const p = path.join(work, 'in', name);
    writeFileSync(p, bytes);
    return p;
  };
  mkdirSync(path.join(work, 'in'));
  const bGif = file('b.gif', twoToneGif(W, H, [
    { left: [220, 30, 30], right: [30, 30, 220], delayCs: 10 },
    { left: [30, 200, 60], right: [240, 220, 40], delayCs: 20 },
  ]));
  const aGif = file('a.gif', twoToneGif(W, H, [
    { left: [120, 40, 160], right: [40, 160, 160], delayCs: 30 },
    { left: [90, 90, 90], right: [200, 120, 30], delayCs: 40 },
  ]));
  // Named .jpg, written as PNG: the core goes by the content, not the name.
  const photo10 = file('사진10.jpg', twoTonePng(200, 100, [250, 160, 200], [20, 80, 40]));
  const photo2 = file('사진2.jpg', twoTonePng(100, 200, [60, 60, 220], [230, 230, 230]));
  const outGif = path.join(work, 'out', 'anim.gif');
  const outWebp = path.join(work, 'out', 'anim.webp');
  const dialogs = path.join(work, 'dialogs.json');
  writeFileSync(dialogs, JSON.stringify({ 'shell:open_files': [[bGif, photo10, aGif, photo2]], 'shell:save_file': [outGif, outWebp] }));

  let server;
  let context;
  try {
    const nowhere = 'http://127.0.0.1:' + (await closedPort());
    // A bare desktop: no file manager on the session bus and no program for folders, so
    // showing a built file in its folder fails the way it would for such a user.
    const bare = path.join(work, 'bare');
    const env = programEnv(work, {
      XDG_CACHE_HOME: path.join(work, 'cache'),
      QUILLO_UPDATE_URL: nowhere,
      QUILLO_BANNER_ORIGIN: nowhere,
      DBUS_SESSION_BUS_ADDRESS: 'unix:path=' + path.join(bare, 'no-bus'),
      XDG_DATA_DIRS: bare,
      XDG_CONFIG_HOME: bare,
      XDG_CONFIG_DIRS: bare,
      GIO_USE_VFS: 'local',
    });
    const opened = await openWorkspaces(work, dialogs, env);
    ({ server, context } = opened);
    const { page, pageErrors } = opened;
    await page.getByRole('tab', { name: 'GIF 편집' }).click();
    const ws = page.locator('[data-workspace="gif"]');
    const cards = ws.locator('.scene-card');
    const sceneIds = () => cards.evaluateAll((els) => els.map((e) => e.dataset.scene));
    const pictureCentre = async (i) => {
      const b = await cards.nth(i).locator('.card-picture').boundingBox();
      return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
    };
    let loaded = [];

    await check('animation: GIFs load first in the given order, then the photos in name order', async () => {
      await ws.getByText('움직이는 GIF 만들기').click();
      await cards.nth(5).waitFor({ timeout: WAIT });
      const names = await ws.locator('.source-name').allTextContents();
      assert(JSON.stringify(names) === JSON.stringify(['b.gif', 'a.gif', '사진2.jpg', '사진10.jpg']), 'sources ' + JSON.stringify(names));
      const kinds = await ws.locator('.source-kind').allTextContents();
      assert(JSON.stringify(kinds) === JSON.stringify(['GIF, 장면 2개', 'GIF, 장면 2개', '사진', '사진']), 'kinds ' + JSON.stringify(kinds));
      assert((await cards.count()) === 6, 'six scene cards');
      assert((await ws.locator('.canvas-size').textContent()) === `${W}×${H}`, 'the canvas is the first scene\'s size');
      assert((await ws.locator('#anim-title').inputValue()) === 'b', 'the title comes from the first file');
      // The file list shows small copies of the previews, and they load.
      await page.waitForFunction(
        () => [...document.querySelectorAll('[data-workspace="gif"] img.source-thumb')].filter((i) => i.complete && i.naturalWidth > 0).length === 4,
        null,
        { timeout: WAIT },
      );
      const rowPictures = await ws.locator('img.source-thumb').evaluateAll((imgs) => imgs.map((i) => decodeURIComponent(i.src)));
      assert(rowPictures.every((src) => src.includes('list_160.jpg')), 'small copies: ' + rowPictures.join('\n'));
      loaded = await sceneIds();
    });

    await check('animation: dragging the first card between the third and the fourth puts it third', async () => {
      const from = await pictureCentre(0);
      const third = await pictureCentre(2);
      const fourth = await pictureCentre(3);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + 4, from.y, { steps: 2 });
      assert((await ws.locator('.scene-card.is-dragged').count()) === 0, '4 pixels are not a drag yet');
      await page.mouse.move((third.x + fourth.x) / 2, from.y, { steps: 10 });
      assert(await cards.nth(0).evaluate((e) => e.classList.contains('is-dragged')), 'the card is marked as dragged');
      assert(await cards.nth(3).evaluate((e) => e.classList.contains('is-drop-before')), 'the drop bar sits before the fourth card');
      await page.mouse.up();
      const [b0, b1, a0, a1, p2, p10] = loaded;
      const now = await sceneIds();
      assert(JSON.stringify(now) === JSON.stringify([b1, a0, b0, a1, p2, p10]), 'order ' + JSON.stringify(now));
    });

    await check('animation: "한 장 걸러 빼기" leaves out the 2nd, 4th and 6th scenes', async () => {
      await ws.getByRole('button', { name: '한 장 걸러 빼기' }).click();
      const out = await cards.evaluateAll((els) => els.map((e) => e.classList.contains('is-out')));
      assert(JSON.stringify(out) === JSON.stringify([false, true, false, true, false, true]), 'left out ' + JSON.stringify(out));
      assert((await ws.locator('.player-position').textContent()).startsWith('1/3장'), 'the player counts three kept scenes');
    });

    const setTime = async (i, text) => {
      await cards.nth(i).locator('.card-time').click();
      const input = page.getByLabel('장면 시간 (초)');
      await input.waitFor({ timeout: WAIT });
      await page.keyboard.press('Control+A');
      await page.keyboard.type(text);
      await page.keyboard.press('Enter');
    };

    await check('animation: the time popover ignores 0 and turns 0.001 into 20 ms and 1.5 into 1,500 ms', async () => {
      await setTime(0, '0');
      assert(await page.getByLabel('장면 시간 (초)').isVisible(), '0 leaves the popover open');
      await page.keyboard.press('Escape');
      await page.getByLabel('장면 시간 (초)').waitFor({ state: 'detached', timeout: WAIT });
      assert((await cards.nth(0).locator('.card-time').textContent()) === '0.2초 ✎', 'nothing changed');
      await setTime(0, '0.001');
      await page.getByLabel('장면 시간 (초)').waitFor({ state: 'detached', timeout: WAIT });
      assert((await cards.nth(0).locator('.card-time').textContent()) === '0.02초 ✎', 'shortest time');
      await setTime(2, '1.5');
      await page.getByLabel('장면 시간 (초)').waitFor({ state: 'detached', timeout: WAIT });
      assert((await cards.nth(2).locator('.card-time').textContent()) === '1.5초 ✎', 'one and a half seconds');
    });

    const zoomText = () => ws.locator('.zoom-control .drag-number').textContent();
    const surface = ws.locator('canvas.player-surface');

    await check('animation: with allow outside on, the wheel zooms the scene and a drag moves it', async () => {
      const b0 = loaded[0];
      const c = await pictureCentre(2);
      await page.mouse.click(c.x, c.y);
      await ws.locator(`canvas.player-surface[data-drawn="${b0}"]`).waitFor({ timeout: WAIT });
      await page.getByLabel('영역 벗어나기', { exact: true }).check();
      const box = await surface.boundingBox();
      assert(Math.round(box.width) === W && Math.round(box.height) === H, 'a small canvas is shown at its own size');
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -100);
      await page.waitForFunction(() => document.querySelector('.zoom-control .drag-number')?.textContent === '126%', null, { timeout: WAIT });
      await page.mouse.move(box.x + 100, box.y + 100);
      await page.mouse.down();
      await page.mouse.move(box.x + 102, box.y + 101);
      // Far enough down and right that pad shows above and left of the zoomed picture.
      await page.mouse.move(box.x + 160, box.y + 170, { steps: 6 });
      await page.mouse.up();
      await ws.getByRole('button', { name: '가로 가운데 정렬' }).waitFor({ timeout: WAIT });
      assert(await ws.getByRole('button', { name: '가로 가운데 정렬' }).isEnabled(), 'the scene moved sideways');
      assert(await ws.getByRole('button', { name: '세로 가운데 정렬' }).isEnabled(), 'the scene moved down');
      assert((await zoomText()) === '126%', 'the drag kept the zoom');
      mkdirSync(artifacts, { recursive: true });
      await page.mouse.move(5, 5);
      await page.screenshot({ path: path.join(artifacts, 'animation-workspace.png') });
    });

    await check('animation: three quick size edits undo in one step, and only they', async () => {
      const width = page.getByLabel('가로', { exact: true });
      await width.click();
      await page.keyboard.type('400');
      assert((await width.inputValue()) === '400', 'typed');
      await ws.locator('.scene-player .panel-title').click();
      await page.keyboard.press('Control+Z');
      assert((await width.inputValue()) === '', 'one undo removed all three, got ' + (await width.inputValue()));
      assert((await zoomText()) === '126%', 'the zoom stays');
      assert((await cards.nth(2).locator('.card-time').textContent()) === '1.5초 ✎', 'the time stays');
    });

    await check('animation: the title is its own undo step, nothing else goes with it, and redo brings it back', async () => {
      const title = page.getByLabel('파일 이름', { exact: true });
      const before = await title.inputValue();
      const scenes = () => cards.evaluateAll((all) => all.map((c) => c.dataset.scene + ' ' + c.querySelector('.card-time').textContent));
      const scenesBefore = await scenes();
      await title.click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('새 이름');
      await ws.locator('.scene-player .panel-title').click();
      await page.keyboard.press('Control+Z');
      assert((await title.inputValue()) === before, 'undo gave back the title, got ' + (await title.inputValue()));
      assert(JSON.stringify(await scenes()) === JSON.stringify(scenesBefore), 'the scenes and their times stay');
      await page.keyboard.press('Control+Shift+Z');
      assert((await title.inputValue()) === '새 이름', 'Ctrl+Shift+Z redid it');
      await page.keyboard.press('Control+Z');
      await page.keyboard.press('Control+Y');
      assert((await title.inputValue()) === '새 이름', 'Ctrl+Y redid it');
    });

    await check('animation: a click on a card\'s time and then on another card moves no scene', async () => {
      const order = () => cards.evaluateAll((all) => all.map((c) => c.dataset.scene));
      const before = await order();
      const current = await ws.locator('.scene-card.is-current').getAttribute('data-scene');
      await cards.nth(1).locator('.card-time').click();
      await page.keyboard.press('Escape');
      await cards.nth(3).click();
      await page.mouse.move(5, 5);
      assert(JSON.stringify(await order()) === JSON.stringify(before), 'the order stays: ' + (await order()).join(','));
      // The checks below read the player on the scene that was current.
      await ws.locator(`.scene-card[data-scene="${current}"]`).click();
    });

    let drawn = null;
    await check('animation: a GIF and a WebP are built from the kept scenes', async () => {
      // The player's own pixels of the placed scene: one inside the picture, one on the pad.
      await ws.locator(`canvas.player-surface[data-drawn="${loaded[0]}"]`).waitFor({ timeout: WAIT });
      drawn = await surface.evaluate((canvas) => {
        const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const at = (x, y) => [...d.subarray((y * canvas.width + x) * 4, (y * canvas.width + x) * 4 + 4)];
        const flat = (x, y) => {
          const c = at(x, y).join();
          for (let dy = -4; dy <= 4; dy++) for (let dx = -4; dx <= 4; dx++) if (at(x + dx, y + dy).join() !== c) return false;
          return true;
        };
        const found = { picture: null, pad: null };
        for (let y = 8; y < canvas.height - 8; y += 6) {
          for (let x = 8; x < canvas.width - 8; x += 6) {
            if (!flat(x, y)) continue;
            const white = at(x, y).slice(0, 3).every((v) => v === 255);
            if (white && !found.pad) found.pad = { x, y, rgba: at(x, y) };
            if (!white && !found.picture) found.picture = { x, y, rgba: at(x, y) };
          }
        }
        return { width: canvas.width, height: canvas.height, ...found };
      });
      assert(drawn.width === W && drawn.height === H, 'the surface is the canvas');
      assert(drawn.picture && drawn.pad, 'the moved picture leaves pad showing: ' + JSON.stringify(drawn));

      await ws.getByRole('button', { name: 'GIF 내보내기' }).click();
      await ws.getByText('1개 내보냈습니다').waitFor({ timeout: WAIT });
      await ws.getByRole('button', { name: 'WebP', exact: true }).click();
      await ws.getByRole('button', { name: 'WebP 내보내기' }).click();
      await ws.getByText('2개 내보냈습니다').waitFor({ timeout: WAIT });
      assert((await ws.locator('.result-box.warn').count()) === 0, 'no failure');
    });

    for (const [name, out, type, tolerance] of [
      ['GIF', outGif, 'image/gif', 6],
      ['WebP', outWebp, 'image/webp', 14],
    ]) {
      await check(`animation: the ${name} holds three scenes of 20, 1,500 and 1,000 ms, painted as the player drew them`, async () => {
        assert(drawn, 'the player was read');
        const probes = [drawn.picture, drawn.pad].map((p) => ({ frame: 1, x: p.x, y: p.y }));
        const decoded = await decodeAnimation(page, readFileSync(out), type, probes);
        assert(decoded.count === 3, 'frames: ' + decoded.count);
        assert(JSON.stringify(decoded.durations) === JSON.stringify([20, 1500, 1000]), 'delays ' + JSON.stringify(decoded.durations));
        decoded.pixels.forEach((p, i) => {
          const want = [drawn.picture, drawn.pad][i].rgba;
          const off = Math.max(...want.slice(0, 3).map((v, k) => Math.abs(v - p.rgba[k])));
          assert(off <= tolerance, `pixel (${p.x}, ${p.y}) is ${p.rgba} in the file, ${want} in the player`);
        });
      });
    }

    await check('animation: "파일 위치 열기" with no file manager says so in the warning box', async () => {
      await ws.getByRole('button', { name: '파일 위치 열기' }).click();
      const warning = ws.locator('.result-box.warn');
      await warning.waitFor({ timeout: WAIT });
      const text = await warning.textContent();
      assert(text.startsWith('열지 못했습니다: '), 'warning: ' + text);
      assert((await ws.getByText('2개 내보냈습니다').count()) === 1, 'the built files stay counted');
      await page.screenshot({ path: path.join(artifacts, 'animation-reveal-failed.png') });
    });

    await check('animation: the page raised no uncaught errors', async () => {
      assert(pageErrors.length === 0, pageErrors.join('\n'));
    });
  } finally {
    await context?.close().catch(() => {});
    server?.kill();
    rmSync(work, { recursive: true, force: true });
  }
}
