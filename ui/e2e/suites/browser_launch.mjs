// The browser mode as a user starts it, on a machine shared with other users: the browser it
// opens must not carry the secret token on its command line, the way in must still work, and the
// daily usage report goes out as it does from the window.

import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { closedPort, fakeBrowser, startUpdateServer } from '../doubles.mjs';
import { WAIT, assert, bin, check, firstLine, launchBrowser, launchSecrets, programEnv } from '../harness.mjs';

export default async function browserLaunch() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-e2e-launch-'));
  const doubles = [];
  let program;
  let context;
  try {
    const updates = await startUpdateServer({ version: '0.0.1', release: Buffer.from('old'), chunks: 1, chunkDelayMs: 0 });
    doubles.push(updates);
    const browser = fakeBrowser(work);
    const runtime = path.join(work, 'runtime');
    const env = programEnv(work, {
      ...browser.env,
      XDG_RUNTIME_DIR: runtime,
      QUILLO_UPDATE_URL: updates.origin,
      QUILLO_BANNER_ORIGIN: 'http://127.0.0.1:' + (await closedPort()),
    });
    mkdirSync(runtime, { mode: 0o700 });
    program = spawn(bin, ['serve', '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'], env });
    const address = new URL(await firstLine(program.stdout, WAIT));
    const { token } = launchSecrets(address);

    let opened = '';
    await check('the browser is opened on a private page, with no token on its command line', async () => {
      const args = await browser.waitForCommandLine(WAIT);
      assert(token && token.length >= 32, 'the printed address carries the token: ' + address.href);
      for (const arg of args) assert(!arg.includes(token), 'the token is on the browser command line: ' + arg);
      // The desktop hands a browser a local file either as a file address or,
      // for an entry taking %u, as its path.
      assert(args.length === 1 && (args[0].startsWith('file://') || path.isAbsolute(args[0])), 'opened ' + JSON.stringify(args));
      opened = args[0].startsWith('file://') ? args[0] : pathToFileURL(args[0]).href;
      const file = fileURLToPath(opened);
      assert(path.dirname(file) === runtime, 'the launch page is not in the runtime folder: ' + file);
      assert((statSync(file).mode & 0o777) === 0o600, 'launch page mode ' + (statSync(file).mode & 0o777).toString(8));
    });

    await check('the private page leads the browser into the page, allowed to call the core', async () => {
      context = await launchBrowser(path.join(work, 'profile'));
      const page = context.pages()[0] ?? (await context.newPage());
      await page.goto(opened);
      await page.waitForURL((url) => url.origin === address.origin, { timeout: WAIT });
      await page.getByRole('tab', { name: '썸네일 변환' }).waitFor({ timeout: WAIT });
      // The page took its secrets out of the address bar and holds them for this tab alone.
      assert(!page.url().includes(token), 'the token stayed in the address bar: ' + page.url());
      const cookies = await context.cookies();
      assert(cookies.length === 0, 'the program set cookies: ' + JSON.stringify(cookies));
      const answer = await page.evaluate(async () => {
        const { token } = JSON.parse(sessionStorage.getItem('quillo-thumbnail/launch/v1'));
        const res = await fetch('/api/invoke', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Quillo-Token': token }, body: JSON.stringify({ cmd: 'image_info', args: { paths: [] } }) });
        return res.status + ' ' + (await res.text());
      });
      assert(answer === '200 {"ok":true,"value":[]}', 'call from the page: ' + answer);
      await page.reload();
      await page.getByRole('tab', { name: '썸네일 변환' }).waitFor({ timeout: WAIT });
      const afterReload = await page.evaluate(async () => {
        const { token } = JSON.parse(sessionStorage.getItem('quillo-thumbnail/launch/v1'));
        const res = await fetch('/api/invoke', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Quillo-Token': token }, body: JSON.stringify({ cmd: 'image_info', args: { paths: [] } }) });
        return res.status;
      });
      assert(afterReload === 200, 'a reload lost the way in: ' + afterReload);
    });

    await check('the browser mode runs the start hook: the daily usage report goes out and is recorded', async () => {
      const ping = await updates.waitFor((r) => r.path === '/ping', WAIT);
      assert(/^[a-z0-9]{16}$/.test(ping.query.get('id') ?? ''), 'install id ' + ping.query.get('id'));
      assert(ping.query.get('v') === '0.1.12' && ping.query.get('e') === 'banner', 'report ' + ping.query.toString());
      const lastPing = path.join(work, 'data', 'com.quillo.thumbnail', 'last-ping');
      assert(existsSync(lastPing), 'no last-ping written');
      const when = Number(readFileSync(lastPing, 'utf8'));
      assert(Math.abs(when - Date.now() / 1000) < 120, 'last-ping holds ' + when);
    });

    await check('the launch page is gone when the program ends', async () => {
      program.kill('SIGTERM');
      await new Promise((resolve) => program.once('exit', resolve));
      program = null;
      assert(!existsSync(fileURLToPath(opened)), 'the launch page was left behind');
    });
  } finally {
    await context?.close().catch(() => {});
    program?.kill();
    for (const d of doubles) await d.close();
    rmSync(work, { recursive: true, force: true });
  }
}
