// Another program on this machine serves a page on another 127.0.0.1 port, and the seller's
// browser visits it while the program runs. Browsers share cookies across the ports of a host,
// so that page must find nothing of the program's in them, reach no file and no command, and be
// unable to show the program's page inside a frame of its own; a cookie it plants must not
// spoil the program's page either.

import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { artifacts, assert, check, launchSecrets, offlineEnv, openWorkspaces, png, sleep, WAIT } from '../harness.mjs';

/** A small server of the other program: one page, whatever HTML the test gives it. */
async function otherPortServer() {
  let html = '<!doctype html><title>other</title>';
  const server = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(html);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: 'http://127.0.0.1:' + server.address().port,
    serve: (next) => (html = next),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export default async function otherPort() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-e2e-other-port-'));
  const photos = path.join(work, 'photos');
  const secrets = path.join(work, 'secret');
  mkdirSync(photos);
  mkdirSync(secrets);
  const photo = path.join(photos, 'product.png');
  writeFileSync(photo, png(40, 30));
  const later = path.join(photos, 'later.png');
  writeFileSync(later, png(30, 40));
  const secretPicture = path.join(secrets, 'private.png');
  writeFileSync(secretPicture, png(8, 8));
  const stolenTo = path.join(secrets, 'written-by-another-page.gif');
  const dialogs = path.join(work, 'dialogs.json');
  writeFileSync(dialogs, JSON.stringify({ 'shell:open_files': [[photo], [later]] }));

  const other = await otherPortServer();
  let server;
  let context;
  try {
    const opened = await openWorkspaces(work, dialogs, offlineEnv(work));
    ({ server, context } = opened);
    const { page, pageErrors } = opened;
    const program = new URL(page.url()).origin;
    const { token, key } = launchSecrets(opened.address);
    const thumb = page.locator('[data-workspace="thumbnail"]');

    await check('the program sets no cookie and leaves no secret in the address bar', async () => {
      await thumb.getByText('채널 썸네일 만들기').click();
      await thumb.locator('.photo-name', { hasText: 'product.png' }).waitFor({ timeout: WAIT });
      const cookies = await context.cookies();
      assert(cookies.length === 0, 'cookies: ' + JSON.stringify(cookies));
      assert(!page.url().includes(token) && !page.url().includes(key), 'address bar: ' + page.url());
    });

    const attacker = await context.newPage();
    await check('a page on another port finds no token and can neither read nor write a file', async () => {
      other.serve(`<!doctype html><script>
        window.attack = async (program, secretPicture, stolenTo) => {
          const seen = { cookie: document.cookie };
          // A picture of the program's: refused, so the image fails to load.
          seen.picture = await new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve('loaded ' + img.naturalWidth);
            img.onerror = () => resolve('refused');
            img.src = program + '/api/file?path=' + encodeURIComponent(secretPicture);
          });
          const req = { outPath: stolenTo, width: 1, height: 1, frames: [] };
          try {
            const res = await fetch(program + '/api/invoke', { method: 'POST', mode: 'no-cors', credentials: 'include',
              headers: { 'Content-Type': 'text/plain' }, body: JSON.stringify({ cmd: 'gif_build', args: { req } }) });
            seen.write = res.type;
          } catch (e) {
            seen.write = String(e);
          }
          try {
            const res = await fetch(program + '/', { credentials: 'include' });
            seen.page = await res.text();
          } catch (e) {
            seen.page = 'unreadable';
          }
          return seen;
        };
      </script>`);
      await attacker.goto(other.origin + '/');
      const seen = await attacker.evaluate(([p, s, t]) => window.attack(p, s, t), [program, secretPicture, stolenTo]);
      assert(!seen.cookie.includes(token) && !seen.cookie.includes(key), 'cookies of the other port: ' + seen.cookie);
      assert(seen.picture === 'refused', 'the program\'s file route answered another port: ' + seen.picture);
      assert(seen.page === 'unreadable', 'the program\'s page was readable from another port');
      await sleep(500);
      assert(!existsSync(stolenTo), 'another port had a file written: ' + stolenTo);
    });

    await check('a page on another port that frames the program shows nothing of it', async () => {
      other.serve(`<!doctype html><p>other</p><iframe id="f" src="${program}/" width="900" height="500"></iframe>`);
      await attacker.goto(other.origin + '/');
      await sleep(1500);
      const framed = attacker.frames().find((f) => f !== attacker.mainFrame());
      const tabs = framed ? await framed.locator('[role="tab"]').count().catch(() => 0) : 0;
      await attacker.screenshot({ path: path.join(artifacts, 'other-port-frame.png') });
      assert(tabs === 0, 'the program\'s page was shown inside another page');
    });

    await check('a cookie another port plants leaves the program\'s page working', async () => {
      other.serve('<!doctype html><p>other</p>');
      await attacker.goto(other.origin + '/');
      const port = new URL(program).port;
      await attacker.evaluate((p) => {
        for (const where of ['/', '/api', '/api/invoke']) {
          document.cookie = `quillo_token_${p}=junk; path=${where}`;
          document.cookie = `token=junk; path=${where}`;
        }
      }, port);
      const planted = await context.cookies(program);
      assert(planted.length > 0, 'the browser kept no planted cookie, so this check shows nothing');
      await attacker.close();
      await page.bringToFront();
      await thumb.locator('.photo-list').getByRole('button', { name: '+ 추가' }).click();
      const row = thumb.locator('.photo-row').filter({ has: page.locator('.photo-name', { hasText: 'later.png' }) });
      await row.waitFor({ timeout: WAIT });
      const picture = row.locator('img').first();
      await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await picture.elementHandle(), { timeout: WAIT }).catch(() => {});
      const loaded = await picture.evaluate((img) => img.complete && img.naturalWidth > 0);
      assert(loaded, 'the list picture did not load with the planted cookies');
      await page.screenshot({ path: path.join(artifacts, 'other-port-cookie.png') });
      assert(pageErrors.length === 0, pageErrors.join('\n'));
    });
  } finally {
    await context?.close().catch(() => {});
    server?.kill();
    await other.close();
    rmSync(work, { recursive: true, force: true });
  }
}
