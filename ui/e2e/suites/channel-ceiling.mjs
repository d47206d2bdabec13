// A channel with a file-size ceiling, as a seller sets one up: added through the channel
// dialog with "최대 용량" typed in KB, two photo-like pictures exported, and every written file
// read from the disk to be at or under the ceiling, with the result box saying what was lowered.

import { mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { artifacts, assert, check, keptSetting, offlineEnv, openWorkspaces, png, WAIT } from '../harness.mjs';

const CEILING = 150_000;

/** Shading, edges and grain: a JPEG of it at quality 95 is far over the ceiling, one at 40 far under. */
function photoLike(width, height, seed) {
  let state = seed;
  const grain = () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return (state >>> 27) - 16;
  };
  return png(width, height, (x, y) => {
    const base = 128 + 70 * Math.sin(x / 40 + seed) * Math.cos(y / 55) + ((x >> 6) + (y >> 6)) % 2 * 30;
    return [0, 1, 2].map((c) => Math.max(0, Math.min(255, Math.round(base + c * 20 + grain()))));
  });
}

export default async function channelCeiling() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-ceiling-'));
  const photos = path.join(work, 'photos');
  mkdirSync(photos);
  const picked = [1, 2].map((i) => {
    const to = path.join(photos, `product-${i}.png`);
    writeFileSync(to, photoLike(1200, 1200, i));
    return to;
  });
  const out = path.join(work, 'out');
  const dialogs = path.join(work, 'dialogs.json');
  writeFileSync(dialogs, JSON.stringify({ 'shell:open_files': [picked], 'shell:save_file': [path.join(out, 'ignored.jpg')] }));

  let server;
  let context;
  try {
    const opened = await openWorkspaces(work, dialogs, offlineEnv(work));
    ({ server, context } = opened);
    const { page, pageErrors } = opened;
    const thumb = page.locator('[data-workspace="thumbnail"]');
    const channels = thumb.locator('.channel-panel');
    const dialog = page.getByRole('dialog');

    await check('a channel with "최대 용량" 150KB is added through the dialog by pointer and keyboard', async () => {
      await thumb.getByText('채널 썸네일 만들기').click();
      await thumb.locator('.photo-row').nth(1).waitFor({ timeout: WAIT });
      await channels.getByRole('button', { name: '+ 추가' }).click();
      // The name field has the focus when the dialog opens.
      await page.keyboard.type('오픈마켓');
      await dialog.getByPlaceholder('가로').click();
      await page.keyboard.type('1000');
      await page.keyboard.press('Tab');
      await page.keyboard.type('1000');
      await dialog.getByRole('button', { name: 'JPG' }).click();
      const quality = dialog.getByPlaceholder('100');
      await quality.click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('95');
      const ceiling = dialog.getByRole('group', { name: '최대 용량' });
      await ceiling.getByRole('button', { name: '직접 입력' }).click();
      const add = dialog.getByRole('button', { name: '추가' });
      assert(await add.isDisabled(), 'no KB typed yet: the button waits');
      await dialog.getByLabel('최대 용량 (KB)').click();
      await page.keyboard.type('150');
      await page.screenshot({ path: path.join(artifacts, 'channel-ceiling-dialog.png') });
      await page.keyboard.press('Enter');
      await dialog.waitFor({ state: 'detached', timeout: WAIT });
      const spec = await channels.locator('.channel-row', { hasText: '오픈마켓' }).locator('.channel-spec').textContent();
      assert(spec === '1000×1000, JPG 95, 최대 150KB', 'row: ' + spec);
    });

    await check('the ceiling is kept in the stored channel list', async () => {
      const stored = await keptSetting(work, 'nimbet-thumbnail/presets/v1', (v) => v !== null && v.includes('오픈마켓'));
      const channel = JSON.parse(stored).find((c) => c.name === '오픈마켓');
      assert(channel?.maxBytes === CEILING, 'stored ' + JSON.stringify(channel));
    });

    await check('the export writes every file at or under 150KB and says what was lowered', async () => {
      for (const name of ['쿠팡+스마트스토어', '자사몰']) await channels.getByRole('checkbox', { name }).click();
      await thumb.locator('.export-panel').getByRole('button', { name: '전체 내보내기' }).click();
      const result = thumb.getByTestId('export-result');
      await result.waitFor({ timeout: 120_000 });
      const summary = await result.locator('.export-summary').textContent();
      assert(summary === '완료: 2/2장 저장', 'summary ' + summary);
      const files = readdirSync(out);
      assert(files.length === 2, 'files ' + files.join(', '));
      for (const f of files) {
        const size = statSync(path.join(out, f)).size;
        assert(f.endsWith('.jpg') && size <= CEILING && size > CEILING / 3, `${f}: ${size} bytes`);
      }
      const lowered = await result.getByTestId('export-ceilings').textContent();
      assert(/^오픈마켓: 150KB에 맞추려고 2장의 품질을 낮췄습니다 \(가장 낮은 품질 (\d+)\)\.$/.test(lowered), 'lines: ' + lowered);
      const lowest = Number(/품질 (\d+)\)/.exec(lowered)[1]);
      assert(lowest >= 40 && lowest < 95, 'lowest quality ' + lowest);
      await page.screenshot({ path: path.join(artifacts, 'channel-ceiling-result.png') });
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
