// Stand-ins for the maker's servers and for the desktop's browser, for the end-to-end run.
// The update server signs its release with a key pair made for this run only.

import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';

function listen(handler) {
  const requests = [];
  const waiters = new Set();
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push({ path: url.pathname, query: url.searchParams });
    for (const w of waiters) w();
    handler(url, res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const origin = 'http://127.0.0.1:' + server.address().port;
      resolve({
        origin,
        requests,
        /** Resolves with the first request that matches, waiting up to `ms` for it. */
        waitFor(match, ms) {
          return new Promise((ok, fail) => {
            const look = () => {
              const found = requests.find(match);
              if (!found) return false;
              waiters.delete(look);
              clearTimeout(timer);
              ok(found);
              return true;
            };
            const timer = setTimeout(() => {
              waiters.delete(look);
              fail(new Error('no matching request; saw ' + requests.map((r) => r.path).join(', ')));
            }, ms);
            if (!look()) waiters.add(look);
          });
        },
        close() {
          server.closeAllConnections?.();
          return new Promise((done) => server.close(() => done()));
        },
      });
    });
  });
}

/** A port that nothing listens on. */
export async function closedPort() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

/** The banner server: the list, the pictures, and the "seen" reports. */
export function startBannerServer({ rotateSeconds, pictures }) {
  const list = {
    rotateSeconds,
    items: Object.keys(pictures).map((image, i) => ({ image, link: 'https://shop.example/banner/' + i, tip: image + ' 배너' })),
  };
  return listen((url, res) => {
    const folder = '/quillo/banner/';
    if (url.pathname === folder + 'banner.json') {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(list));
    } else if (url.pathname.startsWith(folder) && pictures[url.pathname.slice(folder.length)]) {
      res.writeHead(200, { 'Content-Type': 'image/png' }).end(pictures[url.pathname.slice(folder.length)]);
    } else if (url.pathname === '/quillo/seen.php') {
      res.writeHead(200).end('ok');
    } else {
      res.writeHead(404).end();
    }
  });
}

/** A minisign key pair ("Ed" key id + Ed25519), as the program reads its public half. */
function minisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyId = randomBytes(8);
  const keyFile = 'untrusted comment: minisign public key ' + keyId.toString('hex').toUpperCase() + '\n' + Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64') + '\n';
  return {
    publicKeyBase64: Buffer.from(keyFile).toString('base64'),
    /** The whole .minisig file for `data`, in the prehashed ("ED") form. */
    signatureFile(data, trustedComment) {
      const digest = createHash('blake2b512').update(data).digest();
      const signature = sign(null, digest, privateKey);
      const global = sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), privateKey);
      return (
        'untrusted comment: signature from the e2e key\n' +
        Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64') +
        '\ntrusted comment: ' +
        trustedComment +
        '\n' +
        global.toString('base64') +
        '\n'
      );
    },
  };
}

/** The update server: "latest.json" naming a signed release, sent slowly in chunks so its progress shows. */
export async function startUpdateServer({ version, release, chunks, chunkDelayMs }) {
  const key = minisignKey();
  // The version and platform are signed too, as the program requires.
  const comment = ['timestamp:' + Math.floor(Date.now() / 1000), 'file:quillo-thumbnail', 'version:' + version, 'platform:linux-x86_64'];
  const signature = key.signatureFile(release, comment.join('\t'));
  const server = await listen((url, res) => {
    if (url.pathname === '/latest.json') {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(
        JSON.stringify({
          version,
          notes: '시험용 업데이트',
          pub_date: new Date().toISOString(),
          platforms: {
            'linux-x86_64': { url: server.origin + '/download/quillo-thumbnail', signature: Buffer.from(signature).toString('base64') },
          },
        }),
      );
    } else if (url.pathname === '/download/quillo-thumbnail') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': release.length });
      const size = Math.ceil(release.length / chunks);
      let at = 0;
      const next = () => {
        if (res.destroyed) return;
        res.write(release.subarray(at, at + size));
        at += size;
        if (at >= release.length) res.end();
        else setTimeout(next, chunkDelayMs);
      };
      next();
    } else if (url.pathname === '/ping') {
      res.writeHead(200).end();
    } else {
      res.writeHead(404).end();
    }
  });
  return { ...server, publicKey: key.publicKeyBase64 };
}

/**
 * The desktop's default browser, as the program's opener finds it (a desktop entry that handles
 * http and https): it only writes down each address it is given.
 */
export function fakeBrowser(work) {
  const data = path.join(work, 'browser-data');
  const config = path.join(work, 'browser-config');
  const opened = path.join(work, 'opened.txt');
  mkdirSync(path.join(data, 'applications'), { recursive: true });
  mkdirSync(config, { recursive: true });
  const script = path.join(work, 'fake-browser.sh');
  // Its whole command line, one argument a line, then a blank line.
  writeFileSync(script, '#!/bin/sh\nprintf \'%s\\n\' "$@" "" >> "' + opened + '"\n');
  chmodSync(script, 0o755);
  writeFileSync(
    path.join(data, 'applications', 'quillo-e2e-browser.desktop'),
    '[Desktop Entry]\nType=Application\nName=E2E browser\nExec=' + script + ' %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n',
  );
  writeFileSync(
    path.join(config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=quillo-e2e-browser.desktop\nx-scheme-handler/https=quillo-e2e-browser.desktop\n',
  );
  return {
    env: { XDG_DATA_DIRS: data, XDG_CONFIG_HOME: config },
    /** The address of the first start: its first argument. */
    async waitForOpened(ms) {
      return (await this.waitForCommandLine(ms))[0];
    },
    /** The arguments of the first start. */
    async waitForCommandLine(ms) {
      const deadline = Date.now() + ms;
      while (Date.now() < deadline) {
        if (existsSync(opened)) {
          const text = readFileSync(opened, 'utf8');
          const end = text.indexOf('\n\n');
          if (end > 0) return text.slice(0, end).split('\n');
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      throw new Error('the browser was never asked to open anything');
    },
  };
}
