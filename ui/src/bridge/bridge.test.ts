import { afterEach, describe, expect, it, vi } from 'vitest';
import { LOST_CONNECTION, createBridge, type BridgeSink, type Transport } from './core';
import {
  buildAnimation,
  exportThumbnails,
  installBridge,
  onExportProgress,
  pickAnimationSavePath,
  pickImageFiles,
  probeImages,
} from './index';
import { loadCases } from '../testing/cases';
import { assetUrl, chooseTransport, httpTransport, windowTransport } from './transports';

/** A transport that records what is sent and lets the test answer by hand. */
function fakeTransport() {
  const sent: { id: number; cmd: string; args: Record<string, unknown> }[] = [];
  let sink!: BridgeSink;
  const t: Transport = {
    kind: 'fake',
    start: (s) => (sink = s),
    send: (id, cmd, args) => void sent.push({ id, cmd, args }),
    fileUrl: (p) => 'file:' + p,
  };
  return { t, sent, sink: () => sink };
}


describe('reply matching', () => {
  it('answers each call by its own id, in any order, exactly once', async () => {
    const f = fakeTransport();
    const b = createBridge(f.t);
    const first = b.invoke('image_info', { paths: [] });
    const second = b.invoke('gif_load', { path: '/x.gif' });
    const [a, c] = f.sent;
    expect(a.id).not.toBe(c.id);

    f.sink().reply(c.id, false, 'GIF 파일을 열 수 없습니다');
    f.sink().reply(a.id, true, []);
    f.sink().reply(a.id, false, 'late duplicate');
    f.sink().reply(999, true, 'nobody asked');

    await expect(first).resolves.toEqual([]);
    const err = await second.catch((e: unknown) => e);
    expect(String(err)).toBe('GIF 파일을 열 수 없습니다');
    expect(b.pendingCount()).toBe(0);
  });

  it('turns a transport that cannot send into a rejected call, not a hang', async () => {
    const b = createBridge({
      kind: 'broken',
      start: () => {},
      send: () => {
        throw new Error('gone');
      },
      fileUrl: (p) => p,
    });
    await expect(b.invoke('image_info')).rejects.toBe(LOST_CONNECTION + 'gone');
    expect(b.pendingCount()).toBe(0);
  });
});

describe('events', () => {
  it('reach every listener in emit order and stop after unlisten', () => {
    const f = fakeTransport();
    const b = createBridge(f.t);
    const seen: string[] = [];
    const stopA = b.listen('export-progress', (p) => seen.push('a' + (p as { done: number }).done));
    b.listen('export-progress', (p) => {
      seen.push('b' + (p as { done: number }).done);
      if ((p as { done: number }).done === 1) throw new Error('listener fault');
    });
    b.listen('gif-build-progress', () => seen.push('other'));

    vi.spyOn(console, 'error').mockImplementation(() => {});
    for (let done = 1; done <= 3; done++) {
      if (done === 3) stopA();
      f.sink().event('export-progress', { done, total: 3 });
    }
    stopA();
    expect(seen).toEqual(['a1', 'b1', 'a2', 'b2', 'b3']);
  });

  it('a listener that unsubscribes while an event is delivered does not make another miss it', () => {
    const f = fakeTransport();
    const b = createBridge(f.t);
    const seen: string[] = [];
    const stop = b.listen('e', () => {
      seen.push('first');
      stop();
    });
    b.listen('e', () => seen.push('second'));
    f.sink().event('e', null);
    f.sink().event('e', null);
    expect(seen).toEqual(['first', 'second', 'second']);
  });
});

describe('window transport', () => {
  it('posts {id, cmd, args} as text and takes replies and events through window.__quillo', async () => {
    const posted: string[] = [];
    const win = { webkit: { messageHandlers: { quillo: { postMessage: (m: string) => posted.push(m) } } } } as unknown as Window;
    const t = chooseTransport(win);
    expect(t.kind).toBe('window');
    const b = createBridge(t);
    const events: unknown[] = [];
    b.listen('drag-drop', (p) => events.push(p));

    const call = b.invoke('image_info', { paths: ['/a.png'] });
    const msg = JSON.parse(posted[0]);
    expect(msg).toEqual({ id: msg.id, cmd: 'image_info', args: { paths: ['/a.png'] } });
    win.__quillo!.event('drag-drop', { type: 'enter', paths: [] });
    win.__quillo!.reply(msg.id, true, [{ path: '/a.png' }]);
    await expect(call).resolves.toEqual([{ path: '/a.png' }]);
    expect(events).toEqual([{ type: 'enter', paths: [] }]);
  });

  it('without a message handler the call fails with a readable text', async () => {
    const b = createBridge(windowTransport({} as Window));
    await expect(b.invoke('image_info')).rejects.toMatch(LOST_CONNECTION);
  });

  // The same table checks the window's decoder (tests/shell), so an address the
  // page writes always names the file it was made from.
  it.each(loadCases<{ path: string; url: string }[]>('asset_url').map((c) => [c.path, c.url]))(
    'asset address of %s',
    (path, url) => {
      expect(assetUrl(path)).toBe(url);
    },
  );

  it('asset address of a relative path still starts at the root', () => {
    expect(assetUrl('relative/x?.png')).toBe('quillo-asset://localhost/relative/x%3F.png');
  });
});

describe('http transport', () => {
  const secrets = { token: 't0k', fileKey: 'k&y' };
  /** A fetch double: calls answered from `responses` in turn, the event stream from `stream`. */
  function fakeHttp(responses: ((body: { cmd: string }) => Promise<Response>)[], stream?: ReadableStream<Uint8Array>) {
    const requests: { url: string; headers: Record<string, string>; body: { cmd: string; args: unknown } | null }[] = [];
    const fetchFn = vi.fn(async (url: RequestInfo | URL, init?: RequestInit) => {
      const headers = { ...(init?.headers as Record<string, string>) };
      if (String(url) === '/api/events') {
        requests.push({ url: String(url), headers, body: null });
        // The stream once; opened again, it stays silent.
        const once = stream;
        stream = undefined;
        return once ? new Response(once) : new Promise<Response>(() => {});
      }
      const body = JSON.parse(String(init?.body));
      requests.push({ url: String(url), headers, body });
      return responses.shift()!(body);
    });
    const t = httpTransport({ fetch: fetchFn as unknown as typeof fetch, secrets, retryMs: 5 });
    return { t, requests };
  }
  const json = (v: unknown, status = 200) =>
    Promise.resolve(new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } }));

  it('maps ok, error, refused and unreachable answers to one settlement each, sending the token as a header', async () => {
    const h = fakeHttp([
      () => json({ ok: true, value: [1] }),
      () => json({ ok: false, error: '내보낼 사진과 채널을 선택해 주세요.' }),
      () => json('forbidden', 403),
      () => Promise.reject(new TypeError('Failed to fetch')),
    ]);
    const b = createBridge(h.t);
    const results = await Promise.allSettled([
      b.invoke('image_info', { paths: [] }),
      b.invoke('export_thumbnails', {}),
      b.invoke('image_info', {}),
      b.invoke('image_info', {}),
    ]);
    const calls = h.requests.filter((r) => r.url === '/api/invoke');
    expect(calls[0]).toEqual({
      url: '/api/invoke',
      headers: { 'X-Quillo-Token': 't0k', 'Content-Type': 'application/json' },
      body: { cmd: 'image_info', args: { paths: [] } },
    });
    expect(h.requests.find((r) => r.url === '/api/events')?.headers).toEqual({ 'X-Quillo-Token': 't0k' });
    expect(results).toEqual([
      { status: 'fulfilled', value: [1] },
      { status: 'rejected', reason: '내보낼 사진과 채널을 선택해 주세요.' },
      { status: 'rejected', reason: LOST_CONNECTION + 'HTTP 403' },
      { status: 'rejected', reason: LOST_CONNECTION + 'Failed to fetch' },
    ]);
  });

  it('delivers streamed events in order, parsed, across chunk boundaries, to the names listened to', async () => {
    const chunks = [': open\n\nevent: gif-build-progress\ndata: {"done":1,', '"total":2}\n\nevent: export-progress\r\n',
      'data: {"done":9,"total":9}\r\n\r\n: ping\n\nevent: gif-build-progress\ndata: {"done":2,"total":2}\n\n'];
    const bytes = new TextEncoder();
    const stream = new ReadableStream<Uint8Array>({
      start(c) {
        for (const chunk of chunks) c.enqueue(bytes.encode(chunk));
        c.close();
      },
    });
    const h = fakeHttp([], stream);
    const seen: unknown[] = [];
    const b = createBridge(h.t);
    b.listen('gif-build-progress', (p) => seen.push(p));
    b.listen('gif-build-progress', (p) => seen.push(['again', p]));
    await vi.waitFor(() => expect(seen).toHaveLength(4));
    expect(seen).toEqual([
      { done: 1, total: 2 },
      ['again', { done: 1, total: 2 }],
      { done: 2, total: 2 },
      ['again', { done: 2, total: 2 }],
    ]);
    // The stream ended: it is opened again, as a browser's own event source would.
    await vi.waitFor(() => expect(h.requests.filter((r) => r.url === '/api/events').length).toBeGreaterThan(1));
  });

  it('gives pictures addresses that carry the file key, never the token', () => {
    const b = createBridge(fakeHttp([]).t);
    expect(b.fileUrl('/a b/c.png')).toBe('/api/file?path=%2Fa%20b%2Fc.png&key=k%26y');
  });
});

describe('operations', () => {
  afterEach(() => installBridge(null));

  function withFake(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
    const f = fakeTransport();
    installBridge(
      createBridge({
        ...f.t,
        send: (id, cmd, args) => {
          f.sent.push({ id, cmd, args });
          queueMicrotask(() => f.sink().reply(id, true, answer(cmd, args)));
        },
      }),
    );
    return f;
  }

  it.each([
    [['/a.jpg', '/b.png'], ['/a.jpg', '/b.png']],
    ['/only.jpg', ['/only.jpg']],
    [null, []],
    [[], []],
  ])('pickImageFiles turns the dialog answer %j into %j', async (answer, paths) => {
    const f = withFake(() => answer);
    await expect(pickImageFiles()).resolves.toEqual(paths);
    expect(f.sent[0].cmd).toBe('shell:open_files');
    expect(f.sent[0].args).toEqual({
      multiple: true,
      filters: [
        {
          name: '이미지',
          extensions: ['jpg', 'jpeg', 'png', 'webp', 'bmp', 'gif', 'heic', 'heif', 'avif', 'tif', 'tiff'],
        },
      ],
    });
  });

  it('wraps arguments the way the command table reads them', async () => {
    const f = withFake((cmd, args) => (cmd === 'shell:save_file' ? null : args));
    await probeImages(['/a.jpg']);
    await exportThumbnails({ items: [], channels: [], outDir: '/o', naming: 'prefix', padColor: null });
    await buildAnimation({ outPath: '/o.gif', frames: [], width: 0, height: 0 });
    await expect(pickAnimationSavePath('/o/새 GIF.webp', 'webp')).resolves.toBeNull();
    await pickAnimationSavePath('/o/x.gif');
    expect(f.sent.map((s) => [s.cmd, s.args])).toEqual([
      ['image_info', { paths: ['/a.jpg'] }],
      ['export_thumbnails', { items: [], channels: [], outDir: '/o', naming: 'prefix', padColor: null }],
      ['gif_build', { req: { outPath: '/o.gif', frames: [], width: 0, height: 0 } }],
      ['shell:save_file', { filters: [{ name: 'WebP', extensions: ['webp'] }], defaultPath: '/o/새 GIF.webp' }],
      ['shell:save_file', { filters: [{ name: 'GIF', extensions: ['gif'] }], defaultPath: '/o/x.gif' }],
    ]);
  });

  it('onExportProgress resolves to a function that ends the subscription', async () => {
    const f = withFake(() => null);
    const seen: number[] = [];
    const stop = await onExportProgress((p) => seen.push(p.done));
    f.sink().event('export-progress', { done: 1, total: 2 });
    stop();
    f.sink().event('export-progress', { done: 2, total: 2 });
    expect(seen).toEqual([1]);
  });
});

