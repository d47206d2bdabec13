// Long work as a seller meets it, in browser mode: a hundred photos listed as they are read,
// an unreadable one that says why, a 200-file export stopped halfway with "취소", two photos
// of one name kept apart, a photo batch with unreadable photos, and a 200-scene build stopped
// halfway. After each stop the written files are checked on disk and the program goes on.

import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { walkingBarGif } from '../animationFixtures.mjs';
import { closedPort } from '../doubles.mjs';
import { WAIT, artifacts, assert, check, openWorkspaces, png, programEnv, readPng } from '../harness.mjs';

const filesUnder = (dir) =>
  existsSync(dir)
    ? readdirSync(dir, { recursive: true })
        .map((f) => path.join(dir, f))
        .filter((f) => statSync(f).isFile())
    : [];

export default async function longWork() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-e2e-long-'));
  const put = (relative, bytes) => {
    const to = path.join(work, relative);
    mkdirSync(path.dirname(to), { recursive: true });
    writeFileSync(to, bytes);
    return to;
  };
  const photos = Array.from({ length: 100 }, (_, i) => put(`many/p${String(i).padStart(3, '0')}.png`, png(400, 300, (x, y) => [(x + i) & 255, y & 255, (i * 2) & 255])));
  const broken = put('many/zz-broken.png', Buffer.from('not a picture at all'));
  const missing = path.join(work, 'many', 'zz-missing.png');
  const shoes = [put('a/shoe.png', png(300, 300, () => [200, 30, 30])), put('b/shoe.png', png(300, 300, () => [30, 30, 200]))];
  const scenePhotos = Array.from({ length: 20 }, (_, i) => path.join(work, 'scenes', `장면${i + 1}.png`));
  const badScenes = new Set([scenePhotos[4], scenePhotos[11], scenePhotos[17]]);
  scenePhotos.forEach((p, i) => {
    if (p === scenePhotos[11]) return; // left missing
    if (p === scenePhotos[17]) mkdirSync(p, { recursive: true }); // a folder under a photo's name
    else put(path.relative(work, p), p === scenePhotos[4] ? Buffer.from('broken') : png(160, 120, () => [i * 12, 90, 160]));
  });
  const long = put('long.gif', walkingBarGif(240, 180, 200, 5));
  const outs = { cancelled: path.join(work, 'out-cancelled'), shoes: path.join(work, 'out-shoes'), anim: path.join(work, 'out-anim') };
  const dialogs = put(
    'dialogs.json',
    JSON.stringify({
      'shell:open_files': [[...photos, broken, missing], shoes, scenePhotos, [long]],
      'shell:save_file': [path.join(outs.cancelled, 'x.png'), path.join(outs.shoes, 'x.png'), path.join(outs.anim, 'long.gif'), path.join(outs.anim, 'long.gif')],
    }),
  );

  let server;
  let context;
  try {
    const nowhere = 'http://127.0.0.1:' + (await closedPort());
    const env = programEnv(work, { XDG_CACHE_HOME: path.join(work, 'cache'), QUILLO_UPDATE_URL: nowhere, QUILLO_BANNER_ORIGIN: nowhere });
    const opened = await openWorkspaces(work, dialogs, env);
    ({ server, context } = opened);
    const { page, pageErrors } = opened;
    mkdirSync(artifacts, { recursive: true });
    const thumb = page.locator('[data-workspace="thumbnail"]');
    const rows = thumb.locator('.photo-row');
    const row = (name) => rows.filter({ has: page.locator('.photo-name', { hasText: name }) });
    const exportPanel = thumb.locator('.export-panel');

    // Only the rows in view are on the page; each tells how long the whole list is.
    const listed = () => page.evaluate(() => Number(document.querySelector('[data-workspace="thumbnail"] .photo-row')?.getAttribute('aria-setsize') ?? 0));
    const rowsBox = thumb.locator('.photo-rows');
    const selected = thumb.locator('.photo-row.is-selected');

    await check('long work: a hundred photos are listed as they are read, with the count so far', async () => {
      await page.evaluate(() => {
        window.__reading = [];
        new MutationObserver(() => {
          const shown = document.querySelector('[data-workspace="thumbnail"] [data-testid=photo-reading], [data-workspace="thumbnail"] .empty-drop-busy');
          const rows = Number(document.querySelector('[data-workspace="thumbnail"] .photo-row')?.getAttribute('aria-setsize') ?? 0);
          window.__reading.push({ rows, text: shown?.textContent ?? null });
        }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['aria-setsize'] });
      });
      await thumb.getByText('채널 썸네일 만들기').click();
      await page.waitForFunction(() => document.querySelector('[data-workspace="thumbnail"] .photo-row')?.getAttribute('aria-setsize') === '102', null, { timeout: 120_000 });
      await thumb.getByTestId('photo-reading').waitFor({ state: 'detached', timeout: WAIT });
      const seen = await page.evaluate(() => window.__reading);
      assert(seen.some((s) => s.rows > 0 && s.rows < 102 && /^\d+\/102장 읽는 중$/.test(s.text ?? '')), 'rows showed while the rest were read: ' + JSON.stringify(seen.slice(0, 8)));
      assert((await listed()) === 102, 'rows ' + (await listed()));
      const onPage = await rows.count();
      assert(onPage > 5 && onPage < 40, 'only the rows in view and a few more are on the page: ' + onPage);
    });

    await check('long work: ↓ and ↑ through the long list keep the selected row on the page and in view', async () => {
      const inView = async () => {
        const list = await rowsBox.boundingBox();
        const row = await selected.boundingBox();
        return row !== null && row.y >= list.y - 0.5 && row.y + row.height <= list.y + list.height + 0.5;
      };
      const press = async (key, times) => {
        for (let i = 0; i < times; i++) await page.keyboard.press(key);
      };
      await rows.first().click();
      for (const [key, times, at] of [
        ['ArrowDown', 30, 31],
        ['ArrowDown', 71, 102],
        ['ArrowUp', 45, 57],
        ['ArrowUp', 56, 1],
      ]) {
        await press(key, times);
        assert((await selected.getAttribute('aria-posinset')) === String(at), `after ${times} × ${key}: row ${await selected.getAttribute('aria-posinset')}, wanted ${at}`);
        assert(await inView(), `row ${at} is in view after ${times} × ${key}`);
        assert(await selected.isVisible(), `row ${at} is drawn`);
        if (at === 102) await page.screenshot({ path: path.join(artifacts, 'long-work-list-end.png') });
      }
      // The wheel brings the rows below onto the page as well.
      await rowsBox.hover();
      await page.mouse.wheel(0, 58 * 65);
      await row('p070.png').waitFor({ timeout: WAIT });
      assert(await row('p070.png').isVisible(), 'a row scrolled to by the wheel is drawn');
    });

    await check('long work: unreadable photos say why under their rows', async () => {
      await rowsBox.evaluate((el) => (el.scrollTop = el.scrollHeight));
      const reason = (name) => row(name).getByTestId('photo-reason').textContent();
      assert((await reason('zz-missing.png')) === '파일 정보 읽기 실패: 파일이나 폴더가 없습니다', 'missing: ' + (await reason('zz-missing.png')));
      const junk = await reason('zz-broken.png');
      assert(/^[가-힣]/.test(junk), 'broken: ' + junk);
      await row('zz-missing.png').scrollIntoViewIfNeeded();
      await page.screenshot({ path: path.join(artifacts, 'long-work-reasons.png') });
    });

    await check('long work: "취소" stops a 200-file export; the files on disk are what the result counts', async () => {
      await exportPanel.getByRole('button', { name: '전체 내보내기' }).click();
      const bar = exportPanel.locator('[role=progressbar]');
      await page.waitForFunction(() => Number(document.querySelector('.export-panel [role=progressbar]')?.getAttribute('aria-valuenow') ?? 0) >= 10, null, { timeout: 120_000 });
      const at = Number(await bar.getAttribute('aria-valuenow'));
      await exportPanel.getByRole('button', { name: '취소', exact: true }).click();
      const result = exportPanel.getByTestId('export-result');
      await result.waitFor({ timeout: 120_000 });
      await page.screenshot({ path: path.join(artifacts, 'long-work-export-cancelled.png') });
      const summary = await result.locator('.export-summary').textContent();
      const match = /^취소됨: (\d+)\/200장 저장$/.exec(summary);
      assert(match, 'summary ' + summary);
      const saved = Number(match[1]);
      assert(saved >= at && saved < 200, `saved ${saved} after cancelling at ${at}`);
      const files = filesUnder(outs.cancelled);
      assert(files.length === saved, `${files.length} files on disk, the result says ${saved}`);
      assert(files.every((f) => f.endsWith('.png')), 'no private files left: ' + files.filter((f) => !f.endsWith('.png')).join(', '));
      for (const f of files.slice(0, 5)) assert(readPng(readFileSync(f)).width > 0, 'whole file ' + f);
    });

    await check('long work: two photos of one name export to two files, and the page says which got a number', async () => {
      await thumb.getByRole('button', { name: '전체 삭제' }).click();
      await page.locator('.modal').getByRole('button', { name: '전체 삭제' }).click();
      await thumb.getByText('채널 썸네일 만들기').click();
      await rows.nth(1).waitFor({ timeout: WAIT });
      await rows.nth(1).click();
      const sample = await exportPanel.getByTestId('export-sample').textContent();
      assert(sample === '쿠팡+스마트스토어_1000x1000_shoe (2).png', 'name preview ' + sample);
      await exportPanel.getByRole('button', { name: '전체 내보내기' }).click();
      // The cancelled export's result stays until this one starts; wait for this one's.
      const result = exportPanel.getByTestId('export-result');
      await result.locator('.export-summary', { hasText: '완료' }).waitFor({ timeout: 60_000 });
      const summary = await result.locator('.export-summary').textContent();
      assert(summary === '완료: 4/4장 저장', 'summary ' + summary);
      assert((await result.getByTestId('export-renamed').locator('p').first().textContent()) === '이름이 겹쳐 번호를 붙여 저장한 파일 2개', 'renamed line');
      const names = readdirSync(outs.shoes).sort();
      const want = ['자사몰_800x1000_shoe (2).png', '자사몰_800x1000_shoe.png', '쿠팡+스마트스토어_1000x1000_shoe (2).png', '쿠팡+스마트스토어_1000x1000_shoe.png'].sort();
      assert(JSON.stringify(names) === JSON.stringify(want), 'files ' + JSON.stringify(names));
      const red = readPng(readFileSync(path.join(outs.shoes, '쿠팡+스마트스토어_1000x1000_shoe.png'))).rgba(500, 500);
      const blue = readPng(readFileSync(path.join(outs.shoes, '쿠팡+스마트스토어_1000x1000_shoe (2).png'))).rgba(500, 500);
      assert(red[0] > 150 && blue[2] > 150, `each file holds its own photo: ${red} ${blue}`);
      await page.screenshot({ path: path.join(artifacts, 'long-work-renamed.png') });
    });

    await page.getByRole('tab', { name: 'GIF 편집' }).click();
    const ws = page.locator('[data-workspace="gif"]');

    await check('long work: 20 photos with 3 unreadable add 17 scenes and list the 3 with their reasons', async () => {
      await ws.getByText('움직이는 GIF 만들기').click();
      const warning = ws.locator('.result-box.warn');
      await warning.waitFor({ timeout: 120_000 });
      const lines = (await warning.innerText()).split('\n').filter(Boolean);
      assert(lines[0] === '읽지 못한 파일 3개는 빼고 넣었습니다.', 'head ' + lines[0]);
      assert(lines.length === 4, 'lines ' + JSON.stringify(lines));
      for (const bad of badScenes) assert(lines.some((l) => l.startsWith(path.basename(bad) + ': ')), 'listed ' + bad);
      assert(lines.includes('장면12.png: 파일 정보 읽기 실패: 파일이나 폴더가 없습니다'), 'missing photo reason ' + JSON.stringify(lines));
      assert((await ws.locator('.anim-count').textContent()) === '17', 'sources ' + (await ws.locator('.anim-count').textContent()));
      await page.screenshot({ path: path.join(artifacts, 'long-work-skipped-photos.png') });
    });

    await check('long work: "취소" stops a 200-scene build and leaves no file; the next build is whole', async () => {
      await ws.getByRole('button', { name: '전체 삭제' }).click();
      await page.locator('.modal').getByRole('button', { name: '전체 삭제' }).click();
      await ws.getByText('움직이는 GIF 만들기').click();
      await page.waitForFunction(() => document.querySelector('[data-workspace="gif"] .anim-count')?.textContent === '1', null, { timeout: 120_000 });
      await ws.getByRole('button', { name: 'GIF 내보내기' }).click();
      await ws.getByRole('button', { name: /만드는 중… ([1-9]\d+)\/200장/ }).waitFor({ timeout: 120_000 });
      await ws.getByRole('button', { name: '취소', exact: true }).click();
      const warning = ws.locator('.result-box.warn');
      await warning.waitFor({ timeout: 120_000 });
      const text = await warning.textContent();
      assert(/^취소됨: \d+\/200장에서 멈췄습니다\. 파일은 만들지 않았습니다\.$/.test(text), 'warning ' + text);
      assert(filesUnder(outs.anim).length === 0, 'left: ' + filesUnder(outs.anim).join(', '));
      await page.screenshot({ path: path.join(artifacts, 'long-work-build-cancelled.png') });
      await ws.getByRole('button', { name: 'GIF 내보내기' }).click();
      await ws.getByText('1개 내보냈습니다').waitFor({ timeout: 300_000 });
      assert(JSON.stringify(readdirSync(outs.anim)) === JSON.stringify(['long.gif']), 'built ' + readdirSync(outs.anim));
    });

    await check('long work: the page raised no uncaught errors', async () => {
      assert(pageErrors.length === 0, pageErrors.join('\n'));
    });
  } finally {
    await context?.close().catch(() => {});
    server?.kill();
    rmSync(work, { recursive: true, force: true });
  }
}
