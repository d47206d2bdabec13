// The first start of the installed program, as a seller gets it, in a fresh wine prefix
// where the installer has just run: the Start-menu shortcut's command is read from the
// shortcut itself and started; the window's browser (a stand-in that records how it was
// started, as the prefix has no Edge) is given the launch page; Debian's chromium then
// opens the address that page leads to, and the page must show and answer: a photo
// dropped on it is listed (its copy in the user's own temporary folder), and a setting
// changed is kept in %APPDATA% with the install id beside it. Closing the window must end
// the program and take the dropped copy with it.
//   WINE, WINEPREFIX: the prefix, with the program installed and the stand-in in place.
//   QUILLO_SHORTCUT: the shortcut file; QUILLO_STAND_IN: the stand-in's folder (Unix);
//   QUILLO_PHOTO: a photo to drop.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir, userInfo } from 'node:os';
import path from 'node:path';
import { WAIT, artifacts, dropFiles, launchBrowser, sleep } from '../../ui/e2e/harness.mjs';

const prefix = process.env.WINEPREFIX;
const standIn = process.env.QUILLO_STAND_IN;

/** The target and arguments of a Windows shortcut (.lnk), read from its binary form. */
export function shortcutCommand(bytes) {
  const flags = bytes.readUInt32LE(0x14);
  const unicode = (flags & 0x80) !== 0;
  let at = 0x4c;
  if (flags & 0x01) at += 2 + bytes.readUInt16LE(at); // the target's item list
  let target = '';
  if (flags & 0x02) {
    const info = at;
    const localBase = bytes.readUInt32LE(info + 0x10);
    const headerSize = bytes.readUInt32LE(info + 0x04);
    if (headerSize >= 0x24) {
      const unicodeBase = bytes.readUInt32LE(info + 0x1c);
      target = bytes.toString('utf16le', info + unicodeBase, bytes.indexOf('\0\0', info + unicodeBase, 'utf16le'));
    } else if (localBase) {
      target = bytes.toString('latin1', info + localBase, bytes.indexOf(0, info + localBase));
    }
    at += bytes.readUInt32LE(info);
  }
  const strings = {};
  for (const [bit, name] of [[0x04, 'name'], [0x08, 'relative'], [0x10, 'workingDir'], [0x20, 'arguments'], [0x40, 'icon']]) {
    if (!(flags & bit)) continue;
    const count = bytes.readUInt16LE(at);
    at += 2;
    // Some writers count the terminating NUL in.
    strings[name] = (unicode ? bytes.toString('utf16le', at, at + count * 2) : bytes.toString('latin1', at, at + count)).replace(/\0+$/, '');
    at += unicode ? count * 2 : count;
  }
  return { target, arguments: strings.arguments ?? '', workingDir: strings.workingDir ?? '' };
}

/** A path of the prefix's drive C: as this machine sees it. */
const unixPath = (windowsPath) =>
  path.join(prefix, 'drive_c', windowsPath.replace(/^[Cc]:\\?/, '').replaceAll('\\', '/'));

async function waitFor(what, test, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = test();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('gave up waiting for ' + what);
    await sleep(200);
  }
}

if (process.argv[1] === new URL(import.meta.url).pathname) {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-first-start-'));
  const command = shortcutCommand(readFileSync(process.env.QUILLO_SHORTCUT));
  const args = command.arguments.trim() === '' ? [] : command.arguments.trim().split(/\s+/);
  console.log(`shortcut: ${command.target} ${command.arguments}`.trim());
  const program = spawn(process.env.WINE, [command.target, ...args], { stdio: ['ignore', 'inherit', 'inherit'] });
  let exited = null;
  program.on('exit', (code) => (exited = code ?? -1));
  let context;
  let failed = false;
  try {
    // A cold start of wine in a new prefix takes a while on a busy machine.
    const started = await waitFor('the window to be opened', () => exited === null && existsSync(path.join(standIn, 'command-line.txt')) && readFileSync(path.join(standIn, 'command-line.txt'), 'utf8'), WAIT * 8);
    if (exited !== null) throw new Error('the program ended at once, code ' + exited);
    const app = /--app="?(file:\/\/\/[^\s"]+)/.exec(started)?.[1];
    if (!app) throw new Error('the window was not given an app address: ' + started);
    const launchPage = unixPath(decodeURIComponent(app.replace('file:///', '')).replaceAll('/', '\\'));
    const address = /url=([^"]+)"/.exec(readFileSync(launchPage, 'utf8'))?.[1]?.replaceAll('&amp;', '&');
    if (!address?.startsWith('http://127.0.0.1:')) throw new Error('the launch page leads elsewhere: ' + address);

    context = await launchBrowser(path.join(work, 'profile'));
    const page = await context.newPage();
    await page.goto(address);
    await page.getByText('채널 썸네일 만들기').waitFor({ timeout: WAIT * 2 });
    await dropFiles(page, [process.env.QUILLO_PHOTO]);
    await page.getByText(path.basename(process.env.QUILLO_PHOTO)).first().waitFor({ timeout: WAIT * 2 });
    await page.locator('#export-naming').selectOption('suffix');
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, 'windows-first-start.png') });

    const user = path.join(prefix, 'drive_c', 'users', userInfo().username);
    // Wine's %TEMP% has been both of these.
    const drops = [path.join(user, 'AppData', 'Local', 'Temp'), path.join(user, 'Temp')]
      .map((temp) => path.join(temp, 'quillo-thumbnail-drops'))
      .find((folder) => existsSync(folder));
    if (!drops) throw new Error('no folder of dropped files in the temporary folder of ' + user);
    const copies = readdirSync(drops).map((session) => path.join(drops, session, path.basename(process.env.QUILLO_PHOTO)));
    if (!copies.some((copy) => existsSync(copy))) throw new Error('no copy of the dropped photo in ' + drops);
    const appData = path.join(user, 'AppData', 'Roaming', 'com.quillo.thumbnail');
    const naming = await waitFor(
      'the setting in %APPDATA%',
      () => existsSync(path.join(appData, 'settings.json')) && JSON.parse(readFileSync(path.join(appData, 'settings.json'), 'utf8'))['nimbet-thumbnail/naming/v1'],
      WAIT,
    );
    if (naming !== 'suffix') throw new Error('the naming scheme was kept as ' + naming);
    if (!/^[0-9A-Za-z]{16}\s*$/.test(readFileSync(path.join(appData, 'install-id'), 'utf8'))) throw new Error('no install id in %APPDATA%');
    console.log(`first start under wine: page shown from the shortcut's command, a dropped photo listed, settings and install id in ${appData}`);

    await context.close();
    context = null;
    writeFileSync(path.join(standIn, 'stop'), '');
    await waitFor('the program to end with its window', () => exited !== null, WAIT * 2);
    if (exited !== 0) throw new Error('the program ended with code ' + exited);
    if (copies.some((copy) => existsSync(copy))) throw new Error('the dropped copy outlived the program');
    console.log('first start under wine: closing the window ended the program and removed the dropped copy');
  } catch (error) {
    failed = true;
    console.log('first start under wine FAILED: ' + (error?.stack ?? error));
  } finally {
    await context?.close();
    if (exited === null) program.kill();
    rmSync(work, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}
