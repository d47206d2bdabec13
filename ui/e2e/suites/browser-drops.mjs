// Drops in browser mode, where a drop carries bytes and no paths: photos and a GIF dragged
// from this machine's disk onto each workspace arrive through the drop route, are listed
// under their own names, framed with the pointer and exported to the folder the save
// dialog gave (never to the program's private folder); a photo taken off the list takes
// its copy with it, a batch over the count is refused with a sentence, and every copy is
// gone once the program ends (and left out of the work kept for the next start, which
// could only list them as gone).

import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { twoToneGif } from '../animationFixtures.mjs';
import { artifacts, assert, check, dropFiles, keptRecord, keptSetting, offlineEnv, openWorkspaces, png, readPng, sleep, WAIT } from '../harness.mjs';

const W = 600;
const H = 300;
// Red tells the column, so an exported pixel says where in the photo it came from.
const shade = (x, y) => [Math.round((x * 255) / (W - 1)), y & 255, 60];

async function until(what, test, ms = WAIT) {
  const deadline = Date.now() + ms;
  while (!test()) {
    if (Date.now() > deadline) throw new Error('gave up waiting for ' + what);
    await sleep(50);
  }
}

export default async function browserDrops() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-e2e-drops-'));
  const source = path.join(work, '바탕화면');
  mkdirSync(source);
  const file = (name, bytes) => {
    const p = path.join(source, name);
    writeFileSync(p, bytes);
    return p;
  };
  const shoe = file('상품 1.png', png(W, H, shade));
  const bag = file('상품 2.png', png(400, 400));
  const notes = file('notes.txt', 'not a photo');
  const spin = file('회전.gif', twoToneGif(120, 90, [
    { left: [220, 30, 30], right: [30, 30, 220], delayCs: 10 },
    { left: [30, 200, 60], right: [240, 220, 40], delayCs: 20 },
  ]));
  const thumbsOut = path.join(work, '내보내기', '썸네일');
  const animOut = path.join(work, '내보내기', '움직이는.gif');
  mkdirSync(thumbsOut, { recursive: true });
  const dialogs = path.join(work, 'dialogs.json');
  // The thumbnail export asks for a file name in its save dialog and keeps the folder.
  writeFileSync(dialogs, JSON.stringify({ 'shell:save_file': [path.join(thumbsOut, '아무 이름.png'), animOut] }));
  const dropParent = path.join(work, 'cache', 'quillo-thumbnail-drops');
  const env = offlineEnv(work, { XDG_CACHE_HOME: path.join(work, 'cache') });

  let server;
  let context;
  try {
    const opened = await openWorkspaces(work, dialogs, env);
    ({ server, context } = opened);
    const { page, pageErrors } = opened;
    const thumb = page.locator('[data-workspace="thumbnail"]');
    const gif = page.locator('[data-workspace="gif"]');
    const session = () => {
      const sessions = existsSync(dropParent) ? readdirSync(dropParent) : [];
      return sessions.length === 1 ? path.join(dropParent, sessions[0]) : null;
    };
    await thumb.getByText('채널 썸네일 만들기').waitFor({ timeout: WAIT });

    await check('photos dropped on the thumbnail workspace are listed under their own names', async () => {
      await dropFiles(page, [shoe, notes, bag], '[data-workspace="thumbnail"] .empty-drop');
      await thumb.locator('.photo-row').nth(1).waitFor({ timeout: WAIT });
      const names = await thumb.locator('.photo-row .photo-name').allTextContents();
      assert(JSON.stringify(names) === JSON.stringify(['상품 1.png', '상품 2.png']), 'listed ' + JSON.stringify(names));
      const folder = session();
      assert(folder, 'one private folder of this session under ' + dropParent);
      assert(JSON.stringify(readdirSync(folder).sort()) === JSON.stringify(['상품 1.png', '상품 2.png']), 'kept ' + readdirSync(folder));
      assert((statSync(folder).mode & 0o777) === 0o700, 'the folder is the user\'s alone: ' + (statSync(folder).mode & 0o777).toString(8));
      assert(readFileSync(path.join(folder, '상품 1.png')).equals(readFileSync(shoe)), 'the copy holds the dropped bytes');
      // The copies' folder is no place for output: the stored folder stays unset.
      const outDir = await keptSetting(work, 'nimbet-thumbnail/outdir/v1', () => true);
      assert(!outDir?.startsWith(dropParent), 'the output folder was set to ' + outDir);
    });

    await check('a dropped photo is framed with the pointer and exported to the folder the save dialog gave', async () => {
      await thumb.locator('.photo-row').first().click();
      const stage = thumb.locator('.crop-stage');
      const box = stage.getByTestId('crop-box');
      await box.waitFor({ timeout: WAIT });
      const photo = await stage.locator('.crop-content > img.crop-photo').boundingBox();
      const b = await box.boundingBox();
      const scale = photo.width / W;
      // The centred crop starts at x = 150; moved 100 photo pixels to the right.
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
      await page.mouse.down();
      await page.mouse.move(b.x + b.width / 2 + 50 * scale, b.y + b.height / 2, { steps: 3 });
      await page.mouse.move(b.x + b.width / 2 + 100 * scale, b.y + b.height / 2, { steps: 3 });
      await page.mouse.up();
      const exportPanel = thumb.locator('.export-panel');
      await exportPanel.getByRole('button', { name: '전체 내보내기' }).click();
      await exportPanel.locator('[data-testid=export-result]').waitFor({ timeout: 60_000 });
      const summary = await exportPanel.locator('.export-summary').textContent();
      assert(summary === '완료: 4/4장 저장', 'summary ' + summary);
      const written = readdirSync(thumbsOut).sort();
      const want = ['상품 1', '상품 2'].flatMap((s) => [`쿠팡+스마트스토어_1000x1000_${s}.png`, `자사몰_800x1000_${s}.png`]).sort();
      assert(JSON.stringify(written) === JSON.stringify(want), 'written ' + JSON.stringify(written));
      assert(JSON.stringify(readdirSync(session()).sort()) === JSON.stringify(['상품 1.png', '상품 2.png']), 'nothing was written beside the copies');
      const out = readPng(readFileSync(path.join(thumbsOut, '쿠팡+스마트스토어_1000x1000_상품 1.png')));
      const [red] = out.rgba(3, 500);
      const [want250] = shade(250, 0);
      assert(Math.abs(red - want250) <= 8, `the export starts at the moved crop: red ${red}, wanted about ${want250}`);
      assert((await keptSetting(work, 'nimbet-thumbnail/outdir/v1')) === thumbsOut, 'the dialog\'s folder is kept for next time');
      mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: path.join(artifacts, 'drops-thumbnail.png') });
    });

    // Ctrl+Z can bring a photo back to the list, so its copy stays while the
    // undo history still names it (the copies all go when the program ends).
    await check('a photo taken off the list keeps its copy for Ctrl+Z, which brings it back whole', async () => {
      await thumb.locator('.photo-row').nth(1).getByRole('button', { name: '목록에서 빼기' }).click();
      await until('the list to hold one photo', async () => (await thumb.locator('.photo-row').count()) === 1);
      await page.waitForTimeout(1500);
      assert(existsSync(path.join(session(), '상품 2.png')), 'the copy stays while undo can bring the photo back');
      await page.keyboard.press('Control+z');
      await until('the photo to come back', async () => (await thumb.locator('.photo-row').count()) === 2);
      const names = await thumb.locator('.photo-row .photo-name').allTextContents();
      assert(names.some((n) => n.includes('상품 2')), 'rows ' + JSON.stringify(names));
      assert(existsSync(path.join(session(), '상품 1.png')), 'the listed photo keeps its copy');
    });

    await check('a GIF and a photo dropped on the animation workspace become scenes and a saved GIF', async () => {
      await page.getByRole('tab', { name: 'GIF 편집' }).click();
      await dropFiles(page, [spin, shoe], '[data-workspace="gif"] .empty-drop');
      await gif.locator('.source-row').nth(1).waitFor({ timeout: WAIT });
      const names = await gif.locator('.source-row .source-name').allTextContents();
      assert(JSON.stringify(names) === JSON.stringify(['회전.gif', '상품 1.png']), 'sources ' + JSON.stringify(names));
      // The same photo dropped on both workspaces is one copy.
      assert(JSON.stringify(readdirSync(session()).sort()) === JSON.stringify(['상품 1.png', '상품 2.png', '회전.gif']), 'kept ' + readdirSync(session()));
      await gif.getByRole('button', { name: 'GIF 내보내기' }).click();
      await gif.getByText('1개 내보냈습니다').waitFor({ timeout: 60_000 });
      const bytes = readFileSync(animOut);
      assert(bytes.subarray(0, 6).toString() === 'GIF89a', 'a GIF was written to the dialog\'s path');
      await page.screenshot({ path: path.join(artifacts, 'drops-animation.png') });
    });

    await check('a drop over the count is refused with a sentence and nothing is sent', async () => {
      const before = readdirSync(session()).length;
      await page.evaluate(() => {
        const data = new DataTransfer();
        for (let i = 0; i < 2001; i++) data.items.add(new File([new Uint8Array([0xff, 0xd8, i & 255])], `p${i}.jpg`));
        const target = document.querySelector('[data-workspace="gif"]');
        for (const type of ['dragenter', 'dragover', 'drop']) target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
      });
      const alert = page.getByRole('alert').filter({ hasText: '2000개까지' });
      await alert.waitFor({ timeout: WAIT });
      const text = await alert.locator('.store-notice-text').textContent();
      assert(text === '한 번에 넣을 수 있는 파일은 2000개까지입니다(2001개를 놓았습니다). 나누어 넣어 주세요.', 'said ' + text);
      assert(readdirSync(session()).length === before, 'no file of the refused drop was kept');
      await page.screenshot({ path: path.join(artifacts, 'drops-refused.png') });
      await alert.getByRole('button', { name: '닫기' }).click();
    });

    await check('the copies are gone once the program ends, and the kept work does not list them', async () => {
      const folder = session();
      const kept = (name) => JSON.stringify(keptRecord(work, name) ?? {});
      await until('both workspaces to have kept their work', () => kept('session-thumbnail.json') !== '{}' && kept('session-animation.json') !== '{}');
      for (const name of ['session-thumbnail.json', 'session-animation.json']) {
        assert(!kept(name).includes('quillo-thumbnail-drops'), `${name} lists a copy: ${kept(name)}`);
      }
      await context.close();
      context = null;
      server.kill('SIGTERM');
      await new Promise((r) => (server.exitCode !== null ? r() : server.once('exit', r)));
      assert(!existsSync(folder), 'the private folder outlived the program: ' + folder);
      assert(pageErrors.length === 0, 'page errors: ' + pageErrors.join('; '));
    });
  } finally {
    await context?.close().catch(() => {});
    server?.kill();
    rmSync(work, { recursive: true, force: true });
  }
}
