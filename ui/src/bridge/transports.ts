// The two ways the page reaches the core: the desktop window's script-message channel,
// and HTTP + Server-Sent Events when the page is served to a browser on 127.0.0.1.

import { LOST_CONNECTION, errorText, type BridgeSink, type Transport } from './core';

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

interface EventSourceLike {
  addEventListener(name: string, fn: (e: MessageEvent) => void): void;
}

export interface HttpDeps {
  fetch: typeof fetch;
  openEvents: (url: string) => EventSourceLike;
}

export function httpTransport(deps: HttpDeps): Transport {
  let sink: BridgeSink | null = null;
  let events: EventSourceLike | null = null;
  const watched = new Set<string>();

  const subscribe = (name: string) => {
    events?.addEventListener(name, (e) => {
      let payload: unknown = e.data;
      try {
        payload = JSON.parse(e.data);
      } catch {
        // Not JSON: hand the raw text on rather than dropping the event.
      }
      sink?.event(name, payload);
    });
  };

  return {
    kind: 'http',
    start(s) {
      sink = s;
      events = deps.openEvents('/api/events');
      for (const name of watched) subscribe(name);
    },
    watch(name) {
      if (watched.has(name)) return;
      watched.add(name);
      subscribe(name);
    },
    send(id, cmd, args) {
      const answer = (ok: boolean, value: unknown) => sink?.reply(id, ok, value);
      deps
        .fetch('/api/invoke', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          credentials: 'same-origin',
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
    fileUrl: (path) => '/api/file?path=' + encodeURIComponent(path),
  };
}

export function chooseTransport(win: Window): Transport {
  if (win.webkit?.messageHandlers?.quillo) return windowTransport(win);
  return httpTransport({
    fetch: (...a) => win.fetch(...a),
    openEvents: (url) => new EventSource(url),
  });
}
