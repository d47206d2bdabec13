// The two ways the page reaches the core: the desktop window's script-message channel,
// and HTTP with a streamed event response when the page is served to a browser on 127.0.0.1.

import { LOST_CONNECTION, errorText, type BridgeSink, type Transport } from './core';
import { followBrowserDrops, httpDropStore } from './browserDrops';
import { droppedFiles } from './droppedFiles';
import { followEvents } from './eventStream';
import { takeLaunchSecrets, type LaunchSecrets } from './launchSecrets';

interface MessageHandler {
  postMessage(message: string): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __quillo?: BridgeSink;
  }
}

export function windowTransport(win: Window): Transport {
  return {
    kind: 'window',
    start(sink) {
      // The host evaluates window.__quillo.reply/event; installed before any call goes out.
      win.__quillo = {
        reply: (id, ok, value) => sink.reply(id, ok, value),
        event: (name, payload) => sink.event(name, payload),
      };
    },
    send(id, cmd, args) {
      const handler = win.webkit?.messageHandlers?.quillo;
      if (!handler) throw new Error('no message handler');
      handler.postMessage(JSON.stringify({ id, cmd, args }));
    },
    fileUrl: assetUrl,
  };
}

/** Local file address of the window host: each path segment percent-encoded. */
export function assetUrl(path: string): string {
  const encoded = path.split('/').map(encodeURIComponent).join('/');
  return 'quillo-asset://localhost' + (encoded.startsWith('/') ? '' : '/') + encoded;
}

export interface HttpDeps {
  fetch: typeof fetch;
  secrets: LaunchSecrets;
  /** Wait before the event stream is opened again after it broke. */
  retryMs?: number;
  /** Where files are dropped (the window); none: drops are not taken. */
  dropTarget?: EventTarget;
}

export function httpTransport(deps: HttpDeps): Transport {
  let sink: BridgeSink | null = null;
  const headers = { 'X-Quillo-Token': deps.secrets.token };
  const drops = httpDropStore(deps.fetch, headers);
  // A copy the core could not remove goes with the session's folder when the program ends.
  const copies = droppedFiles((path) => void drops.release(path).catch(() => undefined));

  return {
    kind: 'http',
    drops: copies,
    start(s) {
      sink = s;
      if (deps.dropTarget) followBrowserDrops(deps.dropTarget, drops, copies, (name, payload) => sink?.event(name, payload));
      followEvents({
        fetch: deps.fetch,
        url: '/api/events',
        headers,
        retryMs: deps.retryMs,
        onEvent: ({ name, data }) => {
          let payload: unknown = data;
          try {
            payload = JSON.parse(data);
          } catch {
            // Not JSON: hand the raw text on rather than dropping the event.
          }
          sink?.event(name, payload);
        },
      });
    },
    send(id, cmd, args) {
      const answer = (ok: boolean, value: unknown) => sink?.reply(id, ok, value);
      deps
        .fetch('/api/invoke', {
          method: 'POST',
          headers: { ...headers, 'Content-Type': 'application/json' },
          credentials: 'omit',
          body: JSON.stringify({ cmd, args }),
        })
        .then(async (res) => {
          if (!res.ok) {
            answer(false, LOST_CONNECTION + 'HTTP ' + res.status);
            return;
          }
          const body = (await res.json()) as { ok?: unknown; value?: unknown; error?: unknown };
          if (body.ok === true) answer(true, body.value ?? null);
          else answer(false, typeof body.error === 'string' ? body.error : String(body.error));
        })
        .catch((e: unknown) => answer(false, LOST_CONNECTION + errorText(e)));
    },
    // An <img> cannot send the token header: picture addresses carry the file key, which the
    // server accepts on the file route alone. Plain addresses keep the browser's own cache
    // and decoding, which a long photo list needs.
    fileUrl: (path) => '/api/file?path=' + encodeURIComponent(path) + '&key=' + encodeURIComponent(deps.secrets.fileKey),
  };
}

export function chooseTransport(win: Window): Transport {
  if (win.webkit?.messageHandlers?.quillo) return windowTransport(win);
  return httpTransport({ fetch: (...a) => win.fetch(...a), secrets: takeLaunchSecrets(win), dropTarget: win });
}
