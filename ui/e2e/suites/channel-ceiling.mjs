// A channel with a file-size ceiling, as a seller sets one up: added through the channel
// dialog with "최대 용량" typed in KB, two photo-like pictures exported, and every written file
// read from the disk to be at or under the ceiling, with the result box saying what was lowered.
// The preview card of each photo tells the size beforehand; it must be the written file's, and a
// channel whose file cannot fit is marked on its card.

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
    /** Opens the channel dialog and types a name and a size. */
    const startChannel = async (name, width, height) => {
      await channels.getByRole('button', { name: '+ 추가' }).click();
      // The name field has the focus when the dialog opens.
      await page.keyboard.type(name);
      await dialog.getByPlaceholder('가로').click();
      await page.keyboard.type(String(width));
      await page.keyboard.press('Tab');
      await page.keyboard.type(String(height));
    };

    await check('a channel with "최대 용량" 150KB is added through the dialog by pointer and keyboard', async () => {
      await thumb.getByText('채널 썸네일 만들기').click();
      await thumb.locator('.photo-row').nth(1).waitFor({ timeout: WAIT });
      await startChannel('오픈마켓', 1000, 1000);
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

    const card = (name) => thumb.locator('.preview-card', { hasText: name });
    /** The card's text once the core has answered for the shown photo. */
    const cardBytes = async (name, pattern) => {
      const bytes = card(name).locator('.preview-bytes', { hasText: pattern });
      await bytes.waitFor({ timeout: WAIT });
      return bytes.textContent();
    };
    const estimates = {};

    await check('each photo\'s card shows the size its file will have', async () => {
      for (const name of ['쿠팡+스마트스토어', '자사몰']) await channels.getByRole('checkbox', { name }).click();
      for (const i of [1, 2]) {
        await thumb.locator('.photo-row', { hasText: `product-${i}` }).click();
        // A photo not asked about yet shows no size, so the card cannot still show the last one's.
        const shown = await cardBytes('오픈마켓', /^약 \d+KB$/);
        estimates[i] = Number(/\d+/.exec(shown)[0]) * 1000;
        assert(estimates[i] <= CEILING && estimates[i] > CEILING / 3, `product-${i}: ${shown}`);
        assert(!(await card('오픈마켓').getAttribute('class')).includes('is-over'), 'a fitting file is not marked');
      }
      await page.screenshot({ path: path.join(artifacts, 'channel-ceiling-cards.png') });
    });

    await check('the export writes every file at or under 150KB and says what was lowered', async () => {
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
      for (const i of [1, 2]) {
        const written = statSync(path.join(out, files.find((f) => f.includes(`product-${i}`)))).size;
        // The card rounds to whole KB.
        assert(Math.abs(written - estimates[i]) <= 500, `product-${i}: card ${estimates[i]}, file ${written}`);
      }
      const lowered = await result.getByTestId('export-ceilings').textContent();
      assert(/^오픈마켓: 150KB에 맞추려고 2장의 품질을 낮췄습니다 \(가장 낮은 품질 (\d+)\)\.$/.test(lowered), 'lines: ' + lowered);
      const lowest = Number(/품질 (\d+)\)/.exec(lowered)[1]);
      assert(lowest >= 40 && lowest < 95, 'lowest quality ' + lowest);
      await page.screenshot({ path: path.join(artifacts, 'channel-ceiling-result.png') });
    });

    await check('a channel whose file cannot fit its ceiling is marked on its card', async () => {
      await startChannel('작은몰', 800, 800);
      await dialog.getByRole('group', { name: '최대 용량' }).getByRole('button', { name: '직접 입력' }).click();
      await dialog.getByLabel('최대 용량 (KB)').click();
      await page.keyboard.type('1');
      await page.keyboard.press('Enter');
      await dialog.waitFor({ state: 'detached', timeout: WAIT });
      const shown = await cardBytes('작은몰', /용량 초과$/);
      assert(/^약 [\d.]+(KB|MB) · 용량 초과$/.test(shown), 'card: ' + shown);
      assert((await card('작은몰').getAttribute('class')).includes('is-over'), 'the card is marked');
      assert(!(await card('오픈마켓').getAttribute('class')).includes('is-over'), 'the other card is not');
      await page.screenshot({ path: path.join(artifacts, 'channel-ceiling-over.png') });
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
