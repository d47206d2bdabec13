// End-to-end run of the page against the real program in serve mode, in Debian's chromium.
// Prints one line per check and "N passed, N failed" last; exits non-zero on any failure.

import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { closedPort, fakeBrowser, startBannerServer, startUpdateServer } from './doubles.mjs';
import { WAIT, artifacts, assert, bin, check, launchBrowser, launchSecrets, near, png, programEnv, sleep, startProgram, tally, uiDir } from './harness.mjs';

const work = mkdtempSync(path.join(tmpdir(), 'quillo-e2e-'));
const photo = path.join(work, 'e2e-사진.png');
const brokenGif = path.join(work, 'broken.gif');
writeFileSync(photo, png(4, 3));
writeFileSync(brokenGif, 'not a gif at all');
const dialogScript = path.join(work, 'dialogs.json');
writeFileSync(dialogScript, JSON.stringify({ 'shell:open_files': [[photo], [brokenGif]] }));

let server;
let copy;
let context;
const doubles = [];
try {
  // The maker's servers are out of reach here: a closed port for both.
  const nowhere = 'http://127.0.0.1:' + (await closedPort());
  const started = await startProgram(bin, ['--dialog-script', dialogScript], programEnv(work, { QUILLO_UPDATE_URL: nowhere, QUILLO_BANNER_ORIGIN: nowhere }));
  server = started.child;
  const address = started.address;
  const { token } = launchSecrets(address);

  context = await launchBrowser(path.join(work, 'profile'));
  const page = context.pages()[0] ?? (await context.newPage());
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const consoleErrors = [];
  page.on('console', (m) => m.type() === 'error' && consoleErrors.push(m.text()));
  let mountedAt = 0;
  const thumb = page.locator('[data-workspace="thumbnail"]');
  const gif = page.locator('[data-workspace="gif"]');

  await check('the page mounts with its two tabs', async () => {
    await page.goto(address.href);
    await page.getByRole('tab', { name: '썸네일 변환' }).waitFor({ timeout: WAIT });
    await page.getByRole('tab', { name: 'GIF 편집' }).waitFor({ timeout: WAIT });
    mountedAt = Date.now();
    assert((await page.title()) === '퀼로썸네일', 'page title');
    const bg = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    assert(bg === 'rgb(38, 38, 42)', 'background is the dark palette, got ' + bg);
    const fontOk = await page.evaluate(async () => {
      await document.fonts.ready;
      return document.fonts.check('14px "Pretendard Variable"', '가');
    });
    assert(fontOk, 'the bundled font is loaded');
  });

  await check('a picked file makes the round trip through image_info', async () => {
    await thumb.getByText('채널 썸네일 만들기').click();
    await thumb.locator('.photo-name', { hasText: 'e2e-사진.png' }).waitFor({ timeout: WAIT });
    await thumb.locator('.photo-meta', { hasText: '4×3' }).waitFor({ timeout: WAIT });
  });

  await check('tabs switch and both workspaces keep their state', async () => {
    await page.getByRole('tab', { name: 'GIF 편집' }).click();
    assert(!(await thumb.isVisible()), 'thumbnail workspace hidden');
    await gif.getByText('움직이는 GIF 만들기').click();
    await gif.locator('.result-box.warn').waitFor({ timeout: WAIT });
    const gifError = await gif.locator('.result-box.warn').textContent();
    assert(gifError.trim() !== '', 'an error text for the broken GIF');
    await page.getByRole('tab', { name: '썸네일 변환' }).click();
    assert(!(await gif.isVisible()), 'gif workspace hidden');
    assert(await thumb.locator('.photo-name', { hasText: 'e2e-사진.png' }).isVisible(), 'the photo list survived');
    await page.getByRole('tab', { name: 'GIF 편집' }).click();
    assert((await gif.locator('.result-box.warn').textContent()) === gifError, 'the GIF error survived');
    await page.getByRole('tab', { name: '썸네일 변환' }).click();
  });

  // The clear-all button's tooltip is moved to the window's edges to see where it opens.
  const anchor = thumb.locator('.panel-head .tip-anchor').first();
  const placeAnchor = (css) =>
    anchor.evaluate((el, css) => {
      el.setAttribute('style', css);
    }, css);
  const tipAfterHover = async () => {
    await page.mouse.move(640, 700);
    await page.locator('.tip-box').waitFor({ state: 'detached', timeout: WAIT });
    await anchor.hover();
    const tip = page.locator('.tip-box[data-placement]');
    await tip.waitFor({ timeout: WAIT });
    return {
      placement: await tip.getAttribute('data-placement'),
      tip: await tip.boundingBox(),
      trigger: await anchor.boundingBox(),
      lines: await tip.locator('.tip-line').allTextContents(),
    };
  };

  await check('a tooltip at the top edge opens below its trigger', async () => {
    await placeAnchor('position: fixed; top: 0; left: 400px; z-index: 5');
    const r = await tipAfterHover();
    assert(r.placement === 'below', 'placement ' + r.placement);
    near(r.tip.y, r.trigger.y + r.trigger.height + 6, 'top of the box');
    assert(r.lines.length === 2, 'two sentences give two lines, got ' + JSON.stringify(r.lines));
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, 'tooltip.png'), clip: { x: 0, y: 0, width: 900, height: 160 } });
  });

  await check('a tooltip at the right edge stays 10 px inside the window', async () => {
    await placeAnchor('position: fixed; top: 400px; right: 0; z-index: 5');
    const r = await tipAfterHover();
    const width = await page.evaluate(() => window.innerWidth);
    near(r.tip.x + r.tip.width, width - 10, 'right edge of the box');
    assert(r.placement === 'above', 'placement ' + r.placement);
    near(r.tip.y + r.tip.height, r.trigger.y - 6, 'bottom of the box');
    await anchor.evaluate((el) => el.removeAttribute('style'));
    await page.mouse.move(640, 700);
  });

  await check('the modal closes only on a press and release on the backdrop', async () => {
    await thumb.getByRole('button', { name: '전체 삭제' }).click();
    const modal = page.locator('.modal');
    await modal.waitFor({ timeout: WAIT });
    await page.screenshot({ path: path.join(artifacts, 'modal.png') });
    const body = await page.locator('.modal-body').boundingBox();
    await page.mouse.move(body.x + body.width / 2, body.y + body.height / 2);
    await page.mouse.down();
    await page.mouse.move(8, 8, { steps: 4 });
    await page.mouse.up();
    assert(await modal.isVisible(), 'a drag from inside the dialog left it open');
    await page.mouse.click(8, 8);
    await modal.waitFor({ state: 'detached', timeout: WAIT });
    assert(await thumb.locator('.photo-name', { hasText: 'e2e-사진.png' }).isVisible(), 'dismissing left the list as it was');
  });

  await check('the page raised no uncaught errors', async () => {
    assert(pageErrors.length === 0, pageErrors.join('\n'));
  });

  await check('/api/invoke without the token is refused', async () => {
    const call = (headers) =>
      fetch(new URL('/api/invoke', address), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', ...headers },
        body: JSON.stringify({ cmd: 'image_info', args: { paths: [] } }),
      });
    const none = await call({});
    assert(none.status === 403, 'no token: ' + none.status);
    const wrong = await call({ 'X-Quillo-Token': 'x' + token });
    assert(wrong.status === 403, 'wrong token: ' + wrong.status);
    const right = await call({ 'X-Quillo-Token': token });
    assert(right.status === 200, 'right token: ' + right.status);
    const body = await right.json();
    assert(typeof body.ok === 'boolean', 'an answer of the protocol: ' + JSON.stringify(body));
  });

  await check('with both servers unreachable the page shows no strip, no prompt and no error', async () => {
    // The first update check runs five seconds after the frame mounts.
    const waited = Date.now() - mountedAt;
    if (waited < 6_500) await sleep(6_500 - waited);
    assert(consoleErrors.some((t) => t.includes('업데이트 확인 실패')), 'the check ran and failed quietly: ' + JSON.stringify(consoleErrors));
    assert((await page.locator('.update-toast').count()) === 0, 'no update prompt');
    assert((await page.locator('.banner-strip').count()) === 0, 'no banner strip');
    assert(await page.getByRole('tab', { name: '썸네일 변환' }).isVisible(), 'the page is still there');
    assert(pageErrors.length === 0, pageErrors.join('\n'));
  });

  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, 'page.png') });

  // The program against stand-ins for the maker's servers. It runs as a copy in a folder of
  // its own, so the update replaces the copy and never the build's program.
  const appDir = path.join(work, 'app');
  mkdirSync(appDir);
  const program = path.join(appDir, 'quillo-thumbnail');
  copyFileSync(bin, program);
  chmodSync(program, 0o755);
  const relaunched = path.join(work, 'relaunched.txt');
  // The release is a tiny program of its own: started by the relaunch, it says so and ends.
  const release = Buffer.from('#!/bin/sh\n# e2e release\nprintf \'%s\\n\' "$@" > "$QUILLO_E2E_RELAUNCHED"\n');
  const banners = await startBannerServer({ rotateSeconds: 3, pictures: { 'first.png': png(40, 10), 'second.png': png(60, 10) } });
  const updates = await startUpdateServer({ version: '99.0.0', release, chunks: 10, chunkDelayMs: 250 });
  doubles.push(banners, updates);
  const browser = fakeBrowser(work);
  const second = await startProgram(
    program,
    [],
    programEnv(work, {
      QUILLO_BANNER_ORIGIN: banners.origin,
      QUILLO_UPDATE_URL: updates.origin,
      QUILLO_UPDATE_PUBKEY: updates.publicKey,
      QUILLO_E2E_RELAUNCHED: relaunched,
      ...browser.env,
    }),
  );
  copy = second.child;
  const served = await context.newPage();
  const servedErrors = [];
  served.on('pageerror', (e) => servedErrors.push(String(e)));
  await served.goto(second.address.href);
  const strip = served.locator('.banner-strip');
  const picture = strip.locator('img.banner-image');
  const shownName = async () => decodeURIComponent(new URL(await picture.getAttribute('src')).pathname.split('/').pop());

  let firstShown = '';
  let firstShownAt = 0;
  await check('the banner strip shows a picture from the banner server and reports it seen', async () => {
    await picture.waitFor({ timeout: WAIT });
    firstShownAt = Date.now();
    firstShown = await shownName();
    assert(['first.png', 'second.png'].includes(firstShown), 'shown: ' + firstShown);
    const src = await picture.getAttribute('src');
    assert(src.startsWith(banners.origin + '/quillo/banner/'), 'picture address ' + src);
    await served.waitForFunction((img) => img.complete && img.naturalWidth > 0, await picture.elementHandle(), { timeout: WAIT });
    await banners.waitFor((r) => r.path === '/quillo/seen.php' && r.query.get('b') === firstShown, WAIT);
  });

  await check('the strip rotates to the other banner after rotateSeconds', async () => {
    await served.waitForFunction((name) => !document.querySelector('.banner-strip img')?.getAttribute('src')?.endsWith('/' + name), firstShown, { timeout: WAIT });
    const after = Date.now() - firstShownAt;
    assert(after >= 2_000, 'rotated after only ' + after + ' ms, before its 3 s');
    const next = await shownName();
    assert(next !== firstShown && ['first.png', 'second.png'].includes(next), 'then shown: ' + next);
    await banners.waitFor((r) => r.path === '/quillo/seen.php' && r.query.get('b') === next, WAIT);
  });

  await check('a click opens the click counter in the browser', async () => {
    await strip.click();
    const opened = await browser.waitForOpened(WAIT);
    const url = new URL(opened);
    assert(url.origin + url.pathname === banners.origin + '/quillo/go.php', 'opened ' + opened);
    assert(url.searchParams.get('a') === 'thumbnail', 'app key in ' + opened);
    assert(/^[a-z0-9]{16}$/.test(url.searchParams.get('id') ?? ''), 'install id in ' + opened);
    assert(url.searchParams.get('v') === '0.1.12', 'version in ' + opened);
    // The strip may have rotated between the name read and the click.
    assert(['first.png', 'second.png'].includes(url.searchParams.get('b')), 'banner in ' + opened);
  });

  await check('the update prompt goes found, downloading, ready, and the relaunch starts the new program', async () => {
    const toast = served.locator('.update-toast');
    await toast.getByText('업데이트 하시겠습니까?').waitFor({ timeout: WAIT });
    const line = (await toast.locator('.update-line').textContent()).trim();
    assert(line === '새 버전 0.1.12 → 99.0.0', 'offer line: ' + line);
    await toast.getByRole('button', { name: '지금 업데이트' }).click();
    await toast.getByText('업데이트 내려받는 중').waitFor({ timeout: WAIT });
    await served.waitForFunction(
      () => {
        const v = Number(document.querySelector('.update-toast [role=progressbar]')?.getAttribute('aria-valuenow'));
        return v > 0 && v < 100;
      },
      null,
      { timeout: WAIT },
    );
    await toast.getByText('설치를 마쳤습니다. 곧 다시 시작합니다').waitFor({ timeout: WAIT });
    await served.screenshot({ path: path.join(artifacts, 'update-ready.png') });
    const deadline = Date.now() + WAIT;
    while (!existsSync(relaunched) && Date.now() < deadline) await sleep(100);
    assert(existsSync(relaunched), 'the new program was not started');
    const args = readFileSync(relaunched, 'utf8').trim().split('\n');
    assert(JSON.stringify(args) === JSON.stringify(['serve', '--no-open', '--port', '0']), 'relaunched with ' + JSON.stringify(args));
    assert(readFileSync(program).equals(release), 'the copy holds the served release');
    assert(existsSync(bin) && !readFileSync(bin).subarray(0, 4).equals(Buffer.from('#!/b')), 'the build program is untouched');
    assert(servedErrors.length === 0, servedErrors.join('\n'));
  });
} catch (e) {
  tally.failed++;
  console.log('FAIL  the run could not start: ' + String(e?.message ?? e));
  if (String(e?.message ?? e).includes('ENOENT')) console.log('      no program at ' + bin + ' (set QUILLO_BIN)');
} finally {
  await context?.close().catch(() => {});
  server?.kill();
  copy?.kill();
  for (const d of doubles) await d.close();
  rmSync(work, { recursive: true, force: true });
}

// Each workspace's suite lives in suites/ and starts its own program and browser.
const suitesDir = path.join(uiDir, 'e2e', 'suites');
for (const file of existsSync(suitesDir) ? readdirSync(suitesDir).filter((f) => f.endsWith('.mjs')).sort() : []) {
  try {
    await (await import(path.join(suitesDir, file))).default();
  } catch (e) {
    tally.failed++;
    console.log('FAIL  suite ' + file + ' could not run: ' + String(e?.stack ?? e).split('\n').slice(0, 4).join('\n      '));
  }
}

console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed === 0 ? 0 : 1);
