// The thumbnail workspace as a new user meets it, in browser mode with scripted dialogs:
// photos and an animated GIF picked, two framed, an inset made and pasted, the pad colour
// set, everything exported under each naming scheme, and the written files read back.

import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { artifacts, assert, check, keptSetting, offlineEnv, openWorkspaces, png, readPng, WAIT } from '../harness.mjs';

// Red tells the column, green the row, so an exported pixel says where in the photo it came from.
const GW = 600;
const GH = 300;
const shade = (x, y) => [Math.round((x * 255) / (GW - 1)), Math.round((y * 255) / (GH - 1)), 60];

// Four photo-sized pictures, each over the megapixel line above which the list shows a
// small list picture instead of the photo itself.
const PHOTO_SIZES = [[1920, 1080], [1280, 1024], [1600, 1200], [1440, 900]];

/** A small animated GIF: `frames` solid 16 x 16 frames of the given colours, 100 ms each. */
function gif(colours) {
  const size = 16;
  const bytes = [...Buffer.from('GIF89a'), size, 0, size, 0, 0xf1, 0, 0];
  // A global table of four colours (the size field 1 means 2^(1+1) entries).
  for (let i = 0; i < 4; i++) bytes.push(...(colours[i] ?? [0, 0, 0]));
  bytes.push(0x21, 0xff, 11, ...Buffer.from('NETSCAPE2.0'), 3, 1, 0, 0, 0);
  colours.forEach((_, index) => {
    bytes.push(0x21, 0xf9, 4, 0, 10, 0, 0, 0);
    bytes.push(0x2c, 0, 0, 0, 0, size, 0, size, 0, 0);
    // LZW with a minimum code size of 2: a clear code before every two pixels keeps every code 3 bits wide.
    const codes = [];
    for (let p = 0; p < size * size; p += 2) codes.push(4, index, index);
    codes.push(5);
    const data = [];
    let acc = 0;
    let bits = 0;
    for (const c of codes) {
      acc |= c << bits;
      bits += 3;
      while (bits >= 8) {
        data.push(acc & 255);
        acc >>= 8;
        bits -= 8;
      }
    }
    if (bits > 0) data.push(acc & 255);
    bytes.push(2);
    for (let i = 0; i < data.length; i += 255) {
      const block = data.slice(i, i + 255);
      bytes.push(block.length, ...block);
    }
    bytes.push(0);
  });
  bytes.push(0x3b);
  return Buffer.from(bytes);
}

const gifSize = (buffer) => ({ width: buffer.readUInt16LE(6), height: buffer.readUInt16LE(8) });

export default async function thumbnailWorkspace() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-workspace-'));
  const photos = path.join(work, 'photos');
  mkdirSync(photos);
  const gradient = path.join(photos, 'gradient.png');
  writeFileSync(gradient, png(GW, GH, shade));
  const real = PHOTO_SIZES.map(([w, h], i) => {
    const to = path.join(photos, `photo-${i + 1}.png`);
    writeFileSync(to, png(w, h, (x, y) => [x & 255, y & 255, i * 40]));
    return to;
  });
  const moving = path.join(photos, 'moving.gif');
  writeFileSync(moving, gif([[255, 0, 0], [0, 0, 255]]));
  const smalls = Array.from({ length: 8 }, (_, i) => path.join(work, 'batch', `small-${i + 1}.png`));
  mkdirSync(path.join(work, 'batch'));
  for (const s of smalls) writeFileSync(s, png(60, 40));
  const outs = { prefix: path.join(work, 'out-prefix'), folder: path.join(work, 'out-folder'), suffix: path.join(work, 'out-suffix'), failing: path.join(work, 'out-failing') };
  const dialogs = path.join(work, 'dialogs.json');
  writeFileSync(
    dialogs,
    JSON.stringify({
      'shell:open_files': [[gradient, ...real, moving], smalls],
      'shell:save_file': [outs.prefix, outs.folder, outs.suffix, outs.failing].map((d) => path.join(d, 'ignored-name.png')),
    }),
  );

  let server;
  let context;
  try {
    const opened = await openWorkspaces(work, dialogs, offlineEnv(work));
    ({ server, context } = opened);
    const { page, pageErrors } = opened;
    const thumb = page.locator('[data-workspace="thumbnail"]');
    const rows = thumb.locator('.photo-row');
    const row = (name) => rows.filter({ has: page.locator('.photo-name', { hasText: name }) });
    const stage = thumb.locator('.crop-stage');
    const exportPanel = thumb.locator('.export-panel');

    /** Screen position of a photo pixel in the crop editor, for a photo `width` pixels wide. */
    const screenOf = async (width, px, py) => {
      const img = await stage.locator('.crop-content > img.crop-photo').boundingBox();
      const s = img.width / width;
      return { x: img.x + px * s, y: img.y + py * s, s };
    };
    const drag = async (from, dx, dy) => {
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + dx / 2, from.y + dy / 2, { steps: 3 });
      await page.mouse.move(from.x + dx, from.y + dy, { steps: 3 });
      await page.mouse.up();
    };
    const centreOf = async (locator) => {
      const b = await locator.boundingBox();
      return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
    };

    await check('picked photos and an animated GIF fill the list with sizes and badges', async () => {
      await thumb.getByText('채널 썸네일 만들기').click();
      await rows.nth(5).waitFor({ timeout: WAIT });
      assert((await rows.count()) === 6, 'six rows, got ' + (await rows.count()));
      const meta = await row('gradient.png').locator('.photo-meta').textContent();
      assert(/^600×300, \d+(B|KB)$/.test(meta), 'size line ' + meta);
      assert((await row('moving.gif').locator('.photo-badge', { hasText: 'GIF' }).count()) === 1, 'GIF badge');
      // 600 x 300 is below both channels' sizes, so it carries the warning.
      assert((await row('gradient.png').locator('.photo-badge.is-warn').count()) === 1, 'small-photo badge');
      assert(await row('gradient.png').evaluate((el) => el.classList.contains('is-selected')), 'the first new photo is selected');
      // Rows show small pictures, never the full originals.
      await page.waitForFunction(() => [...document.querySelectorAll('.photo-row img.photo-thumb')].length === 6, null, { timeout: WAIT });
      mkdirSync(artifacts, { recursive: true });
      await page.mouse.move(5, 5);
      await page.screenshot({ path: path.join(artifacts, 'thumbnail-workspace.png') });
      const sources = await rows.locator('img.photo-thumb').evaluateAll((imgs) => imgs.map((i) => decodeURIComponent(i.src)));
      assert(sources.filter((s) => s.includes('list_160.jpg')).length === real.length, 'large photos use list pictures: ' + sources.join('\n'));
      assert((await exportPanel.getByText('움직이는 사진').count()) === 1, 'the save mode of animated photos is offered');
    });

    await check('the gradient photo is framed by dragging its crop', async () => {
      const c = await screenOf(GW, 300, 150);
      await drag(c, 50 * c.s, 0);
      const box = await stage.getByTestId('crop-box').boundingBox();
      const img = await stage.locator('.crop-content > img.crop-photo').boundingBox();
      const x = (box.x - img.x) / (img.width / GW);
      assert(Math.abs(x - 200) <= 1.5, 'crop left at 200, got ' + x);
    });

    const insets = stage.locator('.zoom-box');
    await check('a rubber band makes an inset that joins the photo when resized and moved', async () => {
      await thumb.getByRole('button', { name: '선택영역 확대' }).click();
      await stage.locator('.zoom-sheet').waitFor({ timeout: WAIT });
      const a = await screenOf(GW, 210, 20);
      const b = await screenOf(GW, 250, 60);
      await drag(a, b.x - a.x, b.y - a.y);
      await stage.locator('.zoom-box.is-active .zoom-tag', { hasText: '1.0배' }).waitFor({ timeout: WAIT });
      assert((await stage.locator('.zoom-sheet').count()) === 0, 'selection mode ended');
      // Resize from the se handle: 40 source pixels to the right doubles the inset, keeping its shape.
      const se = await centreOf(stage.locator('.zoom-box.is-active [data-handle="se"]'));
      await drag(se, 40 * a.s, 0);
      await stage.locator('.zoom-box.is-active .zoom-tag', { hasText: '2.0배' }).waitFor({ timeout: WAIT });
      const body = await centreOf(insets.first());
      await drag(body, 170 * a.s, 160 * a.s);
      const placed = await insets.first().boundingBox();
      const origin = await screenOf(GW, 380, 180);
      assert(Math.abs(placed.x - origin.x) <= 2 && Math.abs(placed.y - origin.y) <= 2, `inset at ${placed.x},${placed.y}, wanted ${origin.x},${origin.y}`);
      assert(Math.abs(placed.width - 80 * a.s) <= 2, 'inset 80 source pixels wide');
    });

    await check('copy and paste makes a second inset 24 screen pixels right and down', async () => {
      const first = await insets.first().boundingBox();
      await page.keyboard.press('Control+c');
      await page.keyboard.press('Control+v');
      await insets.nth(1).waitFor({ timeout: WAIT });
      const second = await insets.nth(1).boundingBox();
      assert(Math.abs(second.x - first.x - 24) <= 1.5 && Math.abs(second.y - first.y - 24) <= 1.5, `pasted at +${second.x - first.x},+${second.y - first.y}`);
      assert(await insets.nth(1).evaluate((el) => el.classList.contains('is-active')), 'the pasted inset is active');
      // The insets also show in the preview card of the active group.
      assert((await thumb.locator('.preview-card[data-key="1:1"] .zoom-patch').count()) === 2, 'two insets in the 1:1 card');
    });

    await check('a second photo is fitted whole and the pad colour is set', async () => {
      await row('photo-1').click();
      await thumb.getByRole('button', { name: '사진 전체 맞추기' }).click();
      await thumb.getByRole('button', { name: '맞추기 전 크기로 되돌리기' }).waitFor({ timeout: WAIT });
      const swatch = thumb.getByRole('button', { name: '스포이드로 색 찍기' });
      await swatch.waitFor({ timeout: WAIT });
      // The system colour chooser cannot be driven headless; its answer arrives as the input's new value.
      await thumb.locator('input.pad-input').fill('#00ff00', { force: true });
      const stored = await keptSetting(work, 'nimbet-thumbnail/pad-color/v1', (v) => v === '#00ff00');
      assert(stored === '#00ff00', 'pad colour stored: ' + stored);
    });

    const names = {};
    /** Presses "전체 내보내기" and waits for this export's own result; returns the progress values shown. */
    const runExport = async () => {
      // Every progress value the page shows, in order, and whether the last result went away.
      await page.evaluate(() => {
        window.__seen = [];
        window.__cleared = false;
        const watch = new MutationObserver(() => {
          const bar = document.querySelector('.export-panel [role=progressbar]');
          if (bar) window.__seen.push(Number(bar.getAttribute('aria-valuenow')));
          if (!document.querySelector('[data-testid=export-result]')) window.__cleared = true;
        });
        watch.observe(document.querySelector('.export-panel'), { subtree: true, childList: true, attributes: true });
        window.__watch = watch;
      });
      await exportPanel.getByRole('button', { name: '전체 내보내기' }).click();
      // The previous export's result stays until this one starts; wait for the new one.
      await page.waitForFunction(() => window.__cleared && document.querySelector('[data-testid=export-result]'), null, { timeout: 120_000 });
      return page.evaluate(() => {
        window.__watch.disconnect();
        return window.__seen;
      });
    };
    const exportAll = async (naming) => {
      await exportPanel.locator('select').selectOption(naming);
      const seen = await runExport();
      const summary = await exportPanel.locator('.export-summary').textContent();
      assert(summary === '완료: 12/12장 저장', 'summary ' + summary);
      return seen;
    };

    await check('exporting all with the prefix scheme shows the bar move and writes every file', async () => {
      const seen = await exportAll('prefix');
      assert(seen.some((v) => v > 0 && v < 12), 'the bar showed progress between 0 and 12: ' + JSON.stringify(seen));
      names.prefix = readdirSync(outs.prefix).sort();
      const want = ['gradient', 'photo-1', 'photo-2', 'photo-3', 'photo-4']
        .flatMap((s) => [`쿠팡+스마트스토어_1000x1000_${s}.png`, `자사몰_800x1000_${s}.png`])
        .concat(['쿠팡+스마트스토어_1000x1000_moving.gif', '자사몰_800x1000_moving.gif'])
        .sort();
      assert(JSON.stringify(names.prefix) === JSON.stringify(want), 'files ' + JSON.stringify(names.prefix));
      for (const n of names.prefix) {
        const bytes = readFileSync(path.join(outs.prefix, n));
        const size = n.endsWith('.gif') ? gifSize(bytes) : readPng(bytes);
        const [w, h] = n.startsWith('쿠팡') ? [1000, 1000] : [800, 1000];
        assert(size.width === w && size.height === h, `${n} is ${size.width}x${size.height}`);
      }
    });

    await check('the exported gradient shows the framed crop and the enlarged inset', async () => {
      const out = readPng(readFileSync(path.join(outs.prefix, '쿠팡+스마트스토어_1000x1000_gradient.png')));
      const s = 1000 / 300;
      const expectAt = (cx, cy, [r, g], what) => {
        const [pr, pg] = out.rgba(Math.round(cx), Math.round(cy));
        assert(Math.abs(pr - r) <= 8 && Math.abs(pg - g) <= 8, `${what}: got ${pr},${pg}, wanted ${r.toFixed(0)},${g.toFixed(0)}`);
      };
      // Outside the insets: the crop starts at x = 200.
      expectAt(10, 10, shade(203, 3), 'crop corner');
      // Inside the first inset's visible corner, dest (390, 190) shows src (215, 25).
      expectAt((390 - 200) * s, 190 * s, shade(215, 25), 'inset pixel');
    });

    await check('the fitted photo carries the pad colour outside the photo', async () => {
      const out = readPng(readFileSync(path.join(outs.prefix, '쿠팡+스마트스토어_1000x1000_photo-1.png')));
      const [r, g, b] = out.rgba(500, 4);
      assert(r < 10 && g > 245 && b < 10, `pad pixel ${r},${g},${b}`);
    });

    await check('the folder and suffix schemes write the same files under their names', async () => {
      await exportAll('folder');
      const folders = readdirSync(outs.folder).sort();
      assert(JSON.stringify(folders) === JSON.stringify(['자사몰', '쿠팡+스마트스토어']), 'channel folders ' + JSON.stringify(folders));
      const inside = readdirSync(path.join(outs.folder, '쿠팡+스마트스토어')).sort();
      assert(inside.includes('gradient_1000x1000.png') && inside.includes('moving_1000x1000.gif') && inside.length === 6, 'folder files ' + JSON.stringify(inside));
      await exportAll('suffix');
      const suffixed = readdirSync(outs.suffix).sort();
      assert(suffixed.includes('gradient_쿠팡+스마트스토어.png') && suffixed.includes('moving_자사몰.gif') && suffixed.length === 12, 'suffix files ' + JSON.stringify(suffixed));
      const sample = await exportPanel.getByTestId('export-sample').textContent();
      assert(sample === 'photo-1_쿠팡+스마트스토어.png', 'name preview ' + sample);
    });

    await check('a batch with seven failed jobs shows three of them and the count', async () => {
      await thumb.getByRole('button', { name: '전체 삭제' }).click();
      await page.locator('.modal').getByRole('button', { name: '전체 삭제' }).click();
      await thumb.getByText('채널 썸네일 만들기').click();
      await rows.nth(7).waitFor({ timeout: WAIT });
      await thumb.getByRole('checkbox', { name: '자사몰' }).click();
      for (const s of smalls.slice(1)) unlinkSync(s);
      await runExport();
      const result = exportPanel.getByTestId('export-result');
      const summary = await result.locator('.export-summary').textContent();
      assert(summary === '완료: 1/8장 저장 (실패 7건)', 'summary ' + summary);
      assert((await result.locator('.export-failure').count()) === 3, 'three failure lines');
      assert(await result.evaluate((el) => el.classList.contains('warn')), 'red-bordered box');
      assert((await result.getByRole('button', { name: '폴더 열기' }).count()) === 1, 'open-folder button');
      await page.screenshot({ path: path.join(artifacts, 'thumbnail-export-failures.png') });
    });

    await check('Tab reaches a channel row\'s ✎ and ✕, which show while they have the focus', async () => {
      // A click on the row's name starts the keyboard's walk there; the pointer then leaves.
      await page.locator('.channel-row .channel-name').first().click();
      await page.mouse.move(5, 5);
      const focused = () =>
        page.evaluate(() => ({
          label: document.activeElement?.getAttribute('aria-label') ?? '',
          shown: getComputedStyle(document.activeElement?.closest('.channel-tools') ?? document.body).opacity,
        }));
      let now = await focused();
      for (let i = 0; i < 10 && !now.label.endsWith(' 수정'); i++) {
        await page.keyboard.press('Tab');
        now = await focused();
      }
      assert(now.label.endsWith(' 수정') && now.shown === '1', 'the edit tool has the focus and shows: ' + JSON.stringify(now));
      await page.keyboard.press('Tab');
      now = await focused();
      assert(now.label.endsWith(' 삭제') && now.shown === '1', 'the remove tool has the focus and shows: ' + JSON.stringify(now));
    });

    await check('the workspace raised no uncaught errors', async () => {
      assert(pageErrors.length === 0, pageErrors.join('\n'));
    });
  } finally {
    await context?.close().catch(() => {});
    server?.kill();
    rmSync(work, { recursive: true, force: true });
  }
}
