// The thumbnail workspace's channels, crop editor and tone curve, driven with the mouse
// and keyboard in browser mode; the framed photo is exported and its pixels read back.

import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { artifacts, assert, check, keptRecordWhen, keptSetting, offlineEnv, openWorkspaces, png, readPng, WAIT } from '../harness.mjs';

// A gentle gradient: red tells the column, green the row, so an exported pixel says where it came from.
const W = 400;
const H = 200;
// Space held while the pointer drags: the editor's pan.
async function spaceDrag(page, from, by, steps) {
  await page.mouse.move(from.x, from.y);
  await page.keyboard.down('Space');
  await page.mouse.down();
  await page.mouse.move(from.x + by.x, from.y + by.y, { steps });
  await page.mouse.up();
  await page.keyboard.up('Space');
}
const shade = (x, y) => [Math.round((x * 255) / (W - 1)), Math.round((y * 255) / (H - 1)), 60];

// A photograph for the screenshot when the system has one; the gradient otherwise.

export default async function thumbnailCrop() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-crop-'));
  const photo = path.join(work, 'gradient.png');
  writeFileSync(photo, png(W, H, shade));
  // A photograph-sized picture with soft detail, for the editor's screenshot.
  const real = path.join(work, 'leaf.png');
  writeFileSync(real, png(1600, 1000, (x, y) => [120 + Math.round(80 * Math.sin(x / 90)), 90 + Math.round(60 * Math.cos(y / 70)), 40 + ((x ^ y) & 31)]));
  const outDir = path.join(work, 'out');
  mkdirSync(outDir);
  const dialogs = path.join(work, 'dialogs.json');
  writeFileSync(
    dialogs,
    JSON.stringify({
      // The gradient is picked again after the list is cleared.
      'shell:open_files': [[photo], [photo], [real]],
      'shell:save_file': [path.join(outDir, 'chosen.png')],
      'shell:pick_folder': [outDir],
    }),
  );

  let server;
  let context;
  try {
    const opened = await openWorkspaces(work, dialogs, offlineEnv(work));
    ({ server, context } = opened);
    const { page, pageErrors } = opened;
    const thumb = page.locator('[data-workspace="thumbnail"]');
    const channels = thumb.locator('.channel-panel');
    const stage = thumb.locator('.crop-stage');
    const box = stage.getByTestId('crop-box');

    /** The crop in source pixels, read off the screen: the crop box against the whole photo. */
    const readCrop = async () => {
      const p = await stage.locator('.crop-content > img.crop-photo').boundingBox();
      const b = await box.boundingBox();
      const s = p.width / W;
      return { x: (b.x - p.x) / s, y: (b.y - p.y) / s, w: b.width / s, h: b.height / s, scale: s };
    };
    const close = (a, b, what, tolerance = 1) => {
      for (const k of ['x', 'y', 'w', 'h']) assert(Math.abs(a[k] - b[k]) <= tolerance, `${what}: ${k} ${a[k]} is not ${b[k]}`);
    };
    const centreOf = async (locator) => {
      const r = await locator.boundingBox();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    };
    const dragBy = async (from, dx, dy) => {
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + dx / 2, from.y + dy / 2, { steps: 3 });
      await page.mouse.move(from.x + dx, from.y + dy, { steps: 3 });
      await page.mouse.up();
    };

    await check('a picked photo opens in the crop editor with its centred crop', async () => {
      await thumb.getByText('채널 썸네일 만들기').click();
      await box.waitFor({ timeout: WAIT });
      close(await readCrop(), { x: 100, y: 0, w: 200, h: 200 }, 'centred 1:1 crop');
    });

    await check('a channel is added through the dialog: digits only, bounds, Enter confirms', async () => {
      await channels.getByRole('button', { name: '+ 추가' }).click();
      const dialog = page.locator('.modal');
      await dialog.getByText('채널 추가').waitFor({ timeout: WAIT });
      const name = dialog.locator('input').first();
      assert(await name.evaluate((el) => el === document.activeElement), 'the name field has the focus');
      await page.keyboard.type('테스트');
      const width = dialog.getByPlaceholder('가로');
      const height = dialog.getByPlaceholder('세로');
      const confirm = dialog.getByRole('button', { name: '추가' });
      await width.click();
      await page.keyboard.type('0050');
      assert((await width.inputValue()) === '50', '0050 became ' + (await width.inputValue()));
      for (const bad of ['49', '5001']) {
        await height.fill('');
        await height.click();
        await page.keyboard.type(bad);
        assert(await confirm.isDisabled(), bad + ' leaves the button disabled');
      }
      await height.fill('');
      await height.click();
      await page.keyboard.type('-60');
      assert((await height.inputValue()) === '60', 'the minus sign is dropped');
      assert(await confirm.isEnabled(), '50 × 60 is accepted');
      await page.keyboard.press('Enter');
      await dialog.waitFor({ state: 'detached', timeout: WAIT });
      await channels.getByText('50×60, PNG').waitFor({ timeout: WAIT });
      const stored = JSON.parse(await keptSetting(work, 'nimbet-thumbnail/presets/v1', (v) => v !== null && JSON.parse(v).length === 3));
      assert(stored.length === 3 && stored[2].name === '테스트' && stored[2].width === 50 && stored[2].height === 60, 'stored: ' + JSON.stringify(stored));
      assert(/^ch-[0-9a-z]{1,8}$/.test(stored[2].id), 'a fresh id: ' + stored[2].id);
    });

    await check('a channel is edited in place and deleted after the confirmation', async () => {
      const row = channels.locator('.channel-row', { hasText: '테스트' });
      await row.hover();
      await row.getByRole('button', { name: '테스트 수정' }).click();
      const dialog = page.locator('.modal');
      await dialog.getByText('채널 수정').waitFor({ timeout: WAIT });
      await dialog.getByRole('button', { name: 'JPG' }).click();
      const quality = dialog.getByPlaceholder('100');
      await quality.fill('');
      await quality.click();
      await page.keyboard.type('101');
      assert(await dialog.getByRole('button', { name: '저장' }).isDisabled(), 'quality 101 is refused');
      await quality.fill('90');
      await dialog.getByRole('button', { name: '저장' }).click();
      await channels.getByText('50×60, JPG 90').waitFor({ timeout: WAIT });
      const names = await channels.locator('.channel-name').allTextContents();
      assert(JSON.stringify(names) === JSON.stringify(['쿠팡+스마트스토어', '자사몰', '테스트']), 'kept its place: ' + names);

      await row.hover();
      await row.getByRole('button', { name: '테스트 삭제' }).click();
      await page.locator('.modal').getByText('채널을 지울까요?').waitFor({ timeout: WAIT });
      assert((await page.locator('.modal b').textContent()) === '테스트', 'the name in bold');
      await page.locator('.modal').getByRole('button', { name: '삭제' }).click();
      await row.waitFor({ state: 'detached', timeout: WAIT });
    });

    await check('the last channel cannot be deleted', async () => {
      const mall = channels.locator('.channel-row', { hasText: '자사몰' });
      await mall.hover();
      await mall.getByRole('button', { name: '자사몰 삭제' }).click();
      await page.locator('.modal').getByRole('button', { name: '삭제' }).click();
      await mall.waitFor({ state: 'detached', timeout: WAIT });
      const only = channels.locator('.channel-row', { hasText: '쿠팡+스마트스토어' });
      await only.hover();
      const last = only.getByRole('button', { name: '쿠팡+스마트스토어 삭제' });
      assert(await last.isDisabled(), 'the only channel left has a disabled delete button');
      await last.hover({ force: true });
      await page.locator('.tip-box').getByText('마지막 채널은 지울 수 없습니다.').waitFor({ timeout: WAIT });
      await page.mouse.move(5, 5);
    });

    let framed;
    await check('dragging the crop box moves it and stops at the photo edge', async () => {
      const before = await readCrop();
      await dragBy(await centreOf(box), -30 * before.scale, 500);
      const after = await readCrop();
      close(after, { x: 70, y: 0, w: 200, h: 200 }, 'moved 30 to the left, held inside vertically');
    });

    await check('dragging the se handle resizes with the top-left corner fixed', async () => {
      const before = await readCrop();
      await dragBy(await centreOf(box.locator('[data-handle="se"]')), -60 * before.scale, 0);
      close(await readCrop(), { x: 70, y: 0, w: 140, h: 140 }, 'se handle 60 to the left');
      const n = await readCrop();
      await dragBy(await centreOf(box.locator('[data-handle="n"]')), 0, 40 * n.scale);
      close(await readCrop(), { x: 90, y: 40, w: 100, h: 100 }, 'n handle down: bottom fixed, centred horizontally');
    });

    await check('with Shift the crop snaps to the centre and the guides show', async () => {
      const c = await readCrop();
      const from = await centreOf(box);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.keyboard.down('Shift');
      // 6 screen pixels short of the photo's centre on both axes: inside the 13 that catch.
      await page.mouse.move(from.x + (150 - c.x) * c.scale - 6, from.y + (50 - c.y) * c.scale - 6, { steps: 4 });
      assert((await stage.locator('.crop-guide').count()) === 2, 'two guides while Shift is held');
      await page.mouse.up();
      await page.keyboard.up('Shift');
      assert((await stage.locator('.crop-guide').count()) === 0, 'the guides go on release');
      close(await readCrop(), { x: 150, y: 50, w: 100, h: 100 }, 'snapped to the centre', 0.01);
      framed = await readCrop();
    });

    await check('holding Space pans the view without touching the crop', async () => {
      const img = stage.locator('.crop-content > img.crop-photo');
      const before = await img.boundingBox();
      await spaceDrag(page, { x: before.x + 20, y: before.y + 20 }, { x: 60, y: 30 }, 4);
      const after = await img.boundingBox();
      assert(Math.abs(after.x - before.x - 60) < 0.5 && Math.abs(after.y - before.y - 30) < 0.5, `panned by ${after.x - before.x}, ${after.y - before.y}`);
      close(await readCrop(), framed, 'the crop stayed', 0.01);
    });

    await check('fit whole photo and back restores the crop exactly', async () => {
      const before = await box.boundingBox();
      const beforeCrop = await readCrop();
      await thumb.getByRole('button', { name: '사진 전체 맞추기' }).click();
      const back = thumb.getByRole('button', { name: '맞추기 전 크기로 되돌리기' });
      await back.waitFor({ timeout: WAIT });
      close(await readCrop(), { x: 0, y: -100, w: 400, h: 400 }, 'the covering crop', 0.01);
      assert(await thumb.getByLabel('영역 벗어나기').isChecked(), 'allow outside came on');
      assert((await keptSetting(work, 'nimbet-thumbnail/allow-outside/v1', (v) => v === '1')) === '1', 'and was kept');
      await back.click();
      await thumb.getByRole('button', { name: '사진 전체 맞추기' }).waitFor({ timeout: WAIT });
      const after = await box.boundingBox();
      assert(JSON.stringify(after) === JSON.stringify(before), `box ${JSON.stringify(after)} is not ${JSON.stringify(before)}`);
      close(await readCrop(), beforeCrop, 'the crop before', 1e-6);
    });

    await check('turning allow outside off pulls a covering crop to the top-left inside the photo', async () => {
      await thumb.getByRole('button', { name: '사진 전체 맞추기' }).click();
      await thumb.getByRole('button', { name: '맞추기 전 크기로 되돌리기' }).waitFor({ timeout: WAIT });
      await thumb.getByLabel('영역 벗어나기').uncheck();
      close(await readCrop(), { x: 0, y: 0, w: 200, h: 200 }, 'clamped', 0.01);
      assert((await keptSetting(work, 'nimbet-thumbnail/allow-outside/v1', (v) => v === '0')) === '0', 'kept off');
      await thumb.getByRole('button', { name: '사진 전체 맞추기' }).waitFor({ timeout: WAIT });
    });

    await check('undo and redo walk the crop edits with the switch, while the ticked box keeps the focus', async () => {
      const outside = thumb.getByLabel('영역 벗어나기');
      assert(await outside.evaluate((el) => el === document.activeElement), 'the box just clicked has the focus');
      const cover = { x: 0, y: -100, w: 400, h: 400 };
      const clamped = { x: 0, y: 0, w: 200, h: 200 };
      await page.keyboard.press('Control+Shift+Z');
      close(await readCrop(), clamped, 'nothing to redo yet', 0.01);
      await page.keyboard.press('Control+Z');
      close(await readCrop(), cover, 'switching off undone: the covering crop is back', 0.01);
      assert(await outside.isChecked(), 'and the switch with it');
      assert((await keptSetting(work, 'nimbet-thumbnail/allow-outside/v1', (v) => v === '1')) === '1', 'kept on again');
      await page.keyboard.press('Control+Z');
      close(await readCrop(), framed, 'fitting undone', 0.01);
      await page.keyboard.press('Control+Y');
      close(await readCrop(), cover, 'Ctrl+Y redoes the fit', 0.01);
      await page.keyboard.press('Control+Shift+Z');
      close(await readCrop(), clamped, 'Ctrl+Shift+Z redoes switching off', 0.01);
      assert(!(await outside.isChecked()), 'the switch off again');
      await page.keyboard.press('Control+Z');
      await page.keyboard.press('Control+Z');
      close(await readCrop(), framed, 'back to the framed crop', 0.01);
    });

    await check('a curve point dragged past its neighbour stops 6 units before it', async () => {
      const button = thumb.getByRole('button', { name: '밝기 커브' });
      await button.click();
      const square = page.locator('.curve-popup svg.curve-square');
      await square.waitFor({ timeout: WAIT });
      const sq = await square.boundingBox();
      const unit = sq.width / 236;
      // An empty place above the diagonal's middle adds a point there; drag it far to the right.
      await page.mouse.move(sq.x + 118 * unit, sq.y + 80 * unit);
      await page.mouse.down();
      await page.mouse.move(sq.x + sq.width + 40, sq.y + 80 * unit, { steps: 5 });
      await page.mouse.up();
      const dots = square.locator('circle.curve-point');
      assert((await dots.count()) === 3, 'a point was added');
      const cx = Number(await dots.nth(1).getAttribute('cx'));
      assert(Math.abs(cx - (249 / 255) * 236) < 1e-6, 'stopped at level 249, drawn at ' + cx);
      assert((await button.getAttribute('aria-pressed')) === 'true', 'the button shows the changed curve');
      const filter = await stage.locator('img.crop-photo').first().evaluate((el) => el.style.filter);
      assert(filter.includes('tone-curve'), 'the editor photo carries the filter: ' + filter);
      // A double click on the inner point removes it.
      const dot = await dots.nth(1).boundingBox();
      await page.mouse.dblclick(dot.x + dot.width / 2, dot.y + dot.height / 2);
      assert((await dots.count()) === 2, 'the inner point was removed');
    });

    let lift = 0;
    await check('an end point moves only up and down', async () => {
      const square = page.locator('.curve-popup svg.curve-square');
      const sq = await square.boundingBox();
      const unit = sq.width / 236;
      await page.mouse.move(sq.x + 1, sq.y + sq.height - 1);
      await page.mouse.down();
      await page.mouse.move(sq.x + 60 * unit, sq.y + (236 - 80) * unit, { steps: 5 });
      await page.mouse.up();
      const first = square.locator('circle.curve-point').first();
      assert(Number(await first.getAttribute('cx')) === 0, 'the first point stays at level 0');
      lift = ((236 - Number(await first.getAttribute('cy'))) / 236) * 255;
      assert(lift > 70 && lift < 95, 'lifted to ' + lift);
      await page.keyboard.press('Escape');
      await square.waitFor({ state: 'detached', timeout: WAIT });
    });

    await check('the exported file shows the framed crop and the curve', async () => {
      await thumb.getByRole('button', { name: '이 사진만 내보내기' }).click();
      await thumb.getByText(/완료: 1\/1/).waitFor({ timeout: WAIT * 2 });
      const file = path.join(outDir, '쿠팡+스마트스토어_1000x1000_gradient.png');
      const out = readPng(readFileSync(file));
      assert(out.width === 1000 && out.height === 1000, `size ${out.width}×${out.height}`);
      // The two-point curve from (0, lift) to (255, 255) is a straight line.
      const curve = (v) => lift + (v * (255 - lift)) / 255;
      for (const [ox, oy] of [[100, 100], [500, 500], [900, 850]]) {
        const sx = framed.x + (ox + 0.5) * (framed.w / 1000) - 0.5;
        const sy = framed.y + (oy + 0.5) * (framed.h / 1000) - 0.5;
        const want = shade(sx, sy).map(curve);
        const got = out.rgba(ox, oy);
        for (let c = 0; c < 3; c++) assert(Math.abs(got[c] - want[c]) <= 4, `pixel ${ox},${oy} channel ${c}: ${got[c]} is not ${want[c].toFixed(1)}`);
      }
    });

    await check('Space ticks a box reached by the keyboard while the editor is open; one clicked with the mouse leaves Space to panning', async () => {
      const outside = thumb.getByLabel('영역 벗어나기');
      const img = stage.locator('.crop-content > img.crop-photo');
      const was = await outside.isChecked();
      // The reset button comes right after the box; Shift+Tab goes back to it.
      await thumb.getByRole('button', { name: '↺ 초기화' }).focus();
      await page.keyboard.press('Shift+Tab');
      assert(await outside.evaluate((el) => el === document.activeElement), 'Shift+Tab reached the box');
      const photoAt = await img.boundingBox();
      await page.keyboard.press('Space');
      assert((await outside.isChecked()) === !was, 'the first Space ticked the box');
      await page.keyboard.press('Space');
      assert((await outside.isChecked()) === was, 'the second Space ticked it back');
      assert(!(await stage.evaluate((el) => el.classList.contains('is-space'))), 'the stage never took Space for panning');
      assert(JSON.stringify(await img.boundingBox()) === JSON.stringify(photoAt), 'the view stayed');

      await outside.click();
      await outside.click();
      assert((await outside.isChecked()) === was, 'two clicks leave the box as it was');
      assert(await outside.evaluate((el) => el === document.activeElement), 'the clicked box has the focus');
      await spaceDrag(page, { x: photoAt.x + 20, y: photoAt.y + 20 }, { x: 30, y: 20 }, 3);
      assert((await outside.isChecked()) === was, 'Space did not tick the clicked box');
      const panned = await img.boundingBox();
      assert(Math.abs(panned.x - photoAt.x - 30) < 0.5 && Math.abs(panned.y - photoAt.y - 20) < 0.5, `panned by ${panned.x - photoAt.x}, ${panned.y - photoAt.y}`);
      close(await readCrop(), framed, 'the crop stayed', 0.01);
    });

    let moved;
    await check('a dialog keeps Ctrl+Z and Space from the photo behind it', async () => {
      const start = await readCrop();
      await dragBy(await centreOf(box), 20 * start.scale, 10 * start.scale);
      moved = await readCrop();
      close(moved, { ...framed, x: framed.x + 20, y: framed.y + 10 }, 'moved by the drag', 0.5);
      await thumb.locator('.photo-list').getByRole('button', { name: '전체 삭제' }).click();
      const dialog = page.locator('.modal');
      await dialog.getByText('사진 목록 비우기').waitFor({ timeout: WAIT });
      await page.keyboard.press('Control+Z');
      await page.keyboard.press('Control+Z');
      await page.keyboard.down('Space');
      assert(!(await stage.evaluate((el) => el.classList.contains('is-space'))), 'Space did not reach the editor');
      await page.keyboard.up('Space');
      assert((await dialog.count()) === 1, 'the dialog is still open');
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached', timeout: WAIT });
      close(await readCrop(), moved, 'the crop behind the dialog stayed', 1e-6);
      assert((await thumb.locator('.photo-row').count()) === 1, 'Escape cleared nothing');
    });

    await check('clear-all is one step: the photo added again starts afresh, undo brings the work back, redo clears again', async () => {
      const curveButton = thumb.getByRole('button', { name: '밝기 커브' });
      const empty = thumb.getByText('채널 썸네일 만들기');
      const kept = (until) => keptRecordWhen(work, 'session-thumbnail.json', until);
      const keptCrop = (r) => r?.photos?.[0]?.crops?.['1:1'];
      await thumb.locator('.photo-list').getByRole('button', { name: '전체 삭제' }).click();
      await page.locator('.modal').getByRole('button', { name: '전체 삭제' }).click();
      await empty.waitFor({ timeout: WAIT });
      await kept((r) => r?.photos?.length === 0);

      await empty.click();
      await box.waitFor({ timeout: WAIT });
      close(await readCrop(), { x: 100, y: 0, w: 200, h: 200 }, 'the same photo added again starts centred', 0.01);
      assert((await curveButton.getAttribute('aria-pressed')) === 'false', 'and with no curve');
      assert((await thumb.getByRole('button', { name: '사진 전체 맞추기' }).count()) === 1, 'and nothing fitted');

      await page.keyboard.press('Control+Z');
      await empty.waitFor({ timeout: WAIT });
      await page.keyboard.press('Control+Z');
      await box.waitFor({ timeout: WAIT });
      close(await readCrop(), moved, 'undoing the clear-all brings the crop back', 1e-6);
      assert((await curveButton.getAttribute('aria-pressed')) === 'true', 'and the curve');
      await kept((r) => r?.photos?.length === 1 && Math.abs(keptCrop(r)?.x - moved.x) < 0.01 && r.photos[0].curve?.length === 2);

      await page.keyboard.press('Control+Y');
      await empty.waitFor({ timeout: WAIT });
      await kept((r) => r?.photos?.length === 0);
      await page.keyboard.press('Control+Shift+Z');
      await box.waitFor({ timeout: WAIT });
      close(await readCrop(), { x: 100, y: 0, w: 200, h: 200 }, 'redo adds the photo again, afresh', 0.01);
      await page.keyboard.press('Control+Z');
      await page.keyboard.press('Control+Z');
      await box.waitFor({ timeout: WAIT });
      close(await readCrop(), moved, 'and back once more', 1e-6);
      await kept((r) => r?.photos?.length === 1 && Math.abs(keptCrop(r)?.x - moved.x) < 0.01);
    });

    await check('the crop editor with a photograph, kept as a screenshot', async () => {
      mkdirSync(artifacts, { recursive: true });
      await thumb.locator('.photo-list').getByRole('button', { name: '+ 추가' }).click();
      await thumb.getByText('leaf.png').click();
      await stage.locator('img.crop-photo').first().evaluate((img) => (img.complete ? null : new Promise((r) => (img.onload = r))));
      await page.screenshot({ path: path.join(artifacts, 'crop-editor.png') });
      assert(pageErrors.length === 0, pageErrors.join('\n'));
    });
  } finally {
    await context?.close().catch(() => {});
    server?.kill();
    rmSync(work, { recursive: true, force: true });
  }
}
