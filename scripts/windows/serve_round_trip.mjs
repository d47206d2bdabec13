// The Windows program's browser mode under wine, answering Debian's
// chromium: the page loads with its token, and one command goes to the
// core and back with a photo's size. Exits non-zero on failure.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { WAIT, artifacts, firstLine, launchBrowser, launchSecrets } from '../../ui/e2e/harness.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
// Wine shows the Unix root as drive Z:.
const photo = 'Z:' + path.join(root, 'samples', 'mug.jpg').replaceAll('/', '\\');
const work = mkdtempSync(path.join(tmpdir(), 'quillo-wine-serve-'));
const program = spawn(process.env.WINE, [process.env.QUILLO_EXE, 'serve', '--no-open', '--port', '0'], {
  stdio: ['ignore', 'pipe', 'inherit'],
});
let context;
let failed = false;
try {
  // A cold wine start takes a while on a busy machine.
  const address = new URL(await firstLine(program.stdout, WAIT * 8));
  context = await launchBrowser(path.join(work, 'profile'));
  const page = await context.newPage();
  await page.goto(address.href);
  await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0, null, { timeout: WAIT });
  // The page keeps its token to itself; the check sends the one the address gave.
  const { token } = launchSecrets(address);
  const answer = await page.evaluate(async ([file, token]) => {
    const response = await fetch('/api/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quillo-Token': token },
      body: JSON.stringify({ cmd: 'image_info', args: { paths: [file] } }),
    });
    return response.json();
  }, [photo, token]);
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, 'windows-serve.png') });
  const info = answer.ok ? answer.value?.[0] : undefined;
  if (!info || !(info.width > 0 && info.height > 0)) throw new Error('image_info answered ' + JSON.stringify(answer));
  console.log(`browser mode under wine: page shown, image_info answered ${info.width}x${info.height}`);
} catch (error) {
  failed = true;
  console.log('browser mode under wine FAILED: ' + (error?.stack ?? error));
} finally {
  await context?.close();
  program.kill();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
