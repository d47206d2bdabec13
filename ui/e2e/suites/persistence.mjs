// The seller's settings and work kept across starts of the program, in browser mode where
// every start is a new origin: a channel, the naming scheme, framed photos and an
// animation project set up in one start are all there in the next, in the same browser
// profile and in a new one; a photo deleted in between is a failed row; a damaged
// settings file costs only the settings and is said once.

import { existsSync, mkdirSync, mkdtempSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { twoToneGif } from '../animationFixtures.mjs';
import { artifacts, assert, bin, check, keptFolder, keptRecordWhen, launchBrowser, offlineEnv, png, startProgram, WAIT } from '../harness.mjs';

const W = 600;
const H = 300;

export default async function persistenceSuite() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-e2e-kept-'));
  mkdirSync(path.join(work, 'in'));
  const file = (name, bytes) => {
    const p = path.join(work, 'in', name);
    writeFileSync(p, bytes);
    return p;
  };
  const wide = file('wide.png', png(W, H, (x, y) => [x & 255, y & 255, 90]));
  const square = file('square.png', png(400, 400));
  const doomed = file('doomed.png', png(300, 300));
  const clip = file('clip.gif', twoToneGif(120, 90, [
    { left: [220, 30, 30], right: [30, 30, 220], delayCs: 10 },
    { left: [30, 200, 60], right: [240, 220, 40], delayCs: 20 },
  ]));
  const dialogs = path.join(work, 'dialogs.json');
  writeFileSync(dialogs, JSON.stringify({ 'shell:open_files': [[wide, square, doomed], [clip, square]] }));
  const env = offlineEnv(work, { XDG_CACHE_HOME: path.join(work, 'cache') });

  let run = null;
  /** One start of the program and a browser on it, in the given profile. */
  const start = async (profile) => {
    const { child, address } = await startProgram(bin, ['--dialog-script', dialogs], env);
    const context = await launchBrowser(path.join(work, profile), { width: 1400, height: 900 });
    const page = context.pages()[0] ?? (await context.newPage());
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    await page.goto(address.href);
    await page.getByRole('tab', { name: '썸네일 변환' }).waitFor({ timeout: WAIT });
    run = { child, context, page, pageErrors };
    return run;
  };
  const stop = async () => {
    await run?.context.close().catch(() => {});
    run?.child.kill();
    if (run?.child.exitCode === null) await new Promise((r) => run.child.once('exit', r));
    run = null;
  };
  /** Waits until the kept file's record satisfies `until`; the page saves within a second of a change. */
  const kept = (name, until) => keptRecordWhen(work, name, until);

  const parts = (page) => {
    const thumb = page.locator('[data-workspace="thumbnail"]');
    const gif = page.locator('[data-workspace="gif"]');
    const stage = thumb.locator('.crop-stage');
    return {
      thumb,
      gif,
      rows: thumb.locator('.photo-row'),
      channels: thumb.locator('.channel-panel'),
      naming: thumb.locator('.export-panel select'),
      /** The shown crop in photo pixels: the crop box against the whole photo. */
      readCrop: async () => {
        const p = await stage.locator('.crop-content > img.crop-photo').boundingBox();
        const b = await stage.getByTestId('crop-box').boundingBox();
        const s = p.width / W;
        return { x: (b.x - p.x) / s, y: (b.y - p.y) / s, w: b.width / s, h: b.height / s };
      },
    };
  };

  let framed = null;
  try {
    await check('kept: a first start sets up a channel, the naming, framed photos and an animation', async () => {
      const { page } = await start('profile-1');
      const { thumb, gif, rows, channels, naming, readCrop } = parts(page);
      await thumb.getByText('채널 썸네일 만들기').click();
      await rows.nth(2).waitFor({ timeout: WAIT });

      await channels.getByRole('button', { name: '+ 추가' }).click();
      const dialog = page.locator('.modal');
      await dialog.getByText('채널 추가').waitFor({ timeout: WAIT });
      await page.keyboard.type('스토어');
      await dialog.getByPlaceholder('가로').fill('600');
      await dialog.getByPlaceholder('세로').fill('600');
      await dialog.getByRole('button', { name: 'JPG' }).click();
      await dialog.getByPlaceholder('100').fill('85');
      await page.keyboard.press('Enter');
      await channels.getByText('600×600, JPG 85').waitFor({ timeout: WAIT });
      await naming.selectOption({ label: '원본이름_채널 (한 폴더)' });

      // The wide photo is shown first; its 1:1 crop is dragged 120 photo pixels to the left.
      const box = await thumb.locator('.crop-stage').getByTestId('crop-box').boundingBox();
      const before = await readCrop();
      const s = box.width / before.w;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      for (let i = 1; i <= 6; i++) await page.mouse.move(box.x + box.width / 2 - (120 * s * i) / 6, box.y + box.height / 2);
      await page.mouse.up();
      framed = await readCrop();
      assert(Math.abs(framed.x - (before.x - 120)) <= 2, `the drag moved the crop: ${JSON.stringify(before)} → ${JSON.stringify(framed)}`);

      await page.getByRole('tab', { name: 'GIF 편집' }).click();
      await gif.getByText('움직이는 GIF 만들기').click();
      await gif.locator('.scene-card').nth(2).waitFor({ timeout: WAIT });
      await gif.locator('#anim-title').fill('봄 신상');
      await gif.getByRole('button', { name: 'WebP', exact: true }).click();
      await gif.locator('.chip', { hasText: /^0\.5초$/ }).click();

      await kept('settings.json', (r) => r?.['nimbet-thumbnail/naming/v1'] === 'suffix' && r?.['nimbet-thumbnail/gif-format/v1'] === 'webp' && (r?.['nimbet-thumbnail/presets/v1'] ?? '').includes('스토어'));
      await kept('session-thumbnail.json', (r) => r?.photos?.length === 3 && Math.abs((r.photos[0].crops?.['1:1']?.x ?? 1e9) - framed.x) <= 1);
      await kept('session-animation.json', (r) => r?.project?.title === '봄 신상' && r.project.scenes.length === 3 && Object.values(r.project.delays).every((d) => d === 500));
      mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: path.join(artifacts, 'kept-first-start.png') });
      assert(run.pageErrors.length === 0, run.pageErrors.join('\n'));
      await stop();
    });

    unlinkSync(doomed);

    const allThere = async (label, profile) => {
      await check(`kept: ${label}: the channel, naming, photos with their crop and the animation are back`, async () => {
        const { page, pageErrors } = await start(profile);
        const { thumb, gif, rows, channels, naming, readCrop } = parts(page);
        await rows.nth(2).waitFor({ timeout: WAIT });
        await channels.getByText('600×600, JPG 85').waitFor({ timeout: WAIT });
        assert((await channels.locator('.channel-name').allTextContents()).includes('스토어'), 'the channel 스토어');
        assert((await naming.inputValue()) === 'suffix', 'naming ' + (await naming.inputValue()));
        const names = await thumb.locator('.photo-name').allTextContents();
        assert(JSON.stringify(names) === JSON.stringify(['wide.png', 'square.png', 'doomed.png']), 'photos ' + JSON.stringify(names));
        const gone = rows.nth(2);
        assert(await gone.evaluate((el) => el.classList.contains('is-unreadable')), 'the deleted photo is a failed row');
        const reason = await gone.getByTestId('photo-reason').textContent();
        assert(reason?.startsWith('파일 읽기 실패: '), 'with its reason: ' + reason);
        assert((await gone.locator('.photo-meta').textContent()) === '읽기 실패', 'and says so');
        await thumb.locator('.crop-stage').getByTestId('crop-box').waitFor({ timeout: WAIT });
        const crop = await readCrop();
        for (const k of ['x', 'y', 'w', 'h']) assert(Math.abs(crop[k] - framed[k]) <= 1, `crop ${k}: ${crop[k]} is not ${framed[k]}`);
        await page.screenshot({ path: path.join(artifacts, `kept-${profile}.png`) });

        await page.getByRole('tab', { name: 'GIF 편집' }).click();
        await gif.locator('.scene-card').nth(2).waitFor({ timeout: WAIT });
        const sources = await gif.locator('.source-name').allTextContents();
        assert(JSON.stringify(sources) === JSON.stringify(['clip.gif', 'square.png']), 'sources ' + JSON.stringify(sources));
        assert((await gif.locator('#anim-title').inputValue()) === '봄 신상', 'title');
        assert((await gif.getByRole('button', { name: 'WebP', exact: true }).getAttribute('aria-pressed')) === 'true', 'format WebP');
        assert((await gif.locator('.chip', { hasText: /^0\.5초$/ }).getAttribute('class')).includes('is-on'), 'all scenes 0.5 s');
        assert((await page.locator('.store-notice').count()) === 0, 'no notice after a clean start');
        assert(pageErrors.length === 0, pageErrors.join('\n'));
      });
    };
    await allThere('the same browser profile', 'profile-1');
    await stop();
    await allThere('a new browser profile', 'profile-2');

    await check('kept: "전체 삭제" starts the list over, and the next start finds it empty', async () => {
      const { thumb } = parts(run.page);
      await run.page.getByRole('tab', { name: '썸네일 변환' }).click();
      await thumb.getByRole('button', { name: '전체 삭제' }).click();
      await run.page.locator('.modal').getByRole('button', { name: '전체 삭제' }).click();
      await kept('session-thumbnail.json', (r) => r?.photos?.length === 0);
      await stop();
      const { page } = await start('profile-2');
      await parts(page).thumb.getByText('채널 썸네일 만들기').waitFor({ timeout: WAIT });
      assert((await parts(page).rows.count()) === 0, 'no photo came back');
    });
    await stop();

    await check('kept: a damaged settings file is set aside, said once, and the work is still there', async () => {
      writeFileSync(path.join(keptFolder(work), 'settings.json'), '{"nimbet-thumbnail/presets/v1": "[{\\"id');
      const { page, pageErrors } = await start('profile-2');
      const notice = page.locator('.store-notice');
      await notice.waitFor({ timeout: WAIT });
      const text = await notice.textContent();
      assert(text.includes('저장해 둔 작업 내용 일부를 읽지 못해') && text.includes('settings.json.bad'), 'notice: ' + text);
      assert(existsSync(path.join(keptFolder(work), 'settings.json.bad')), 'the bad file is kept aside');
      await page.getByRole('tab', { name: 'GIF 편집' }).click();
      await parts(page).gif.locator('.scene-card').nth(2).waitFor({ timeout: WAIT });
      await page.screenshot({ path: path.join(artifacts, 'kept-damaged-settings.png') });
      await notice.getByRole('button', { name: '닫기' }).click();
      assert((await notice.count()) === 0, 'the notice goes when closed');
      assert(pageErrors.length === 0, pageErrors.join('\n'));
    });
  } finally {
    await stop();
    rmSync(work, { recursive: true, force: true });
  }
}
