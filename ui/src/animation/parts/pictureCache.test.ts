import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBridge, installBridge, type BridgeSink } from '../../bridge';
import { PictureCache, RETRY_FAILED_MS, type Picture } from './pictureCache';

afterEach(() => {
  vi.unstubAllGlobals();
  installBridge(null);
});

/** Stands in for the browser: every fetched file decodes to a 40 × 30 bitmap that records its closing. */
function fakeDecoder() {
  const bitmaps = new Map<string, { width: number; height: number; close: () => void; closed: boolean }>();
  vi.stubGlobal('fetch', async (url: string) => ({ ok: true, blob: async () => url }));
  vi.stubGlobal('createImageBitmap', async (blob: string) => {
    const bitmap = {
      width: 40,
      height: 30,
      closed: false,
      close() {
        this.closed = true;
      },
    };
    bitmaps.set(blob, bitmap);
    return bitmap;
  });
  return bitmaps;
}

const ready = (cache: PictureCache, path: string, side: number | null = null) =>
  new Promise<Picture | null>((resolve) => cache.whenReady(path, side, resolve));
const PICTURE = 40 * 30;

describe('PictureCache', () => {
  it('keeps the newest pictures within its pixels, closes the ones it lets go, and hands out a kept one at once', async () => {
    const bitmaps = fakeDecoder();
    // Room for two pictures' pixels, but four are always kept.
    const cache = new PictureCache(2 * PICTURE, async (p) => 'url:' + p);
    for (const path of ['a', 'b', 'c', 'd', 'a', 'e']) await ready(cache, path);
    expect(bitmaps.get('url:b')!.closed).toBe(true);
    expect(['a', 'c', 'd', 'e'].map((p) => bitmaps.get('url:' + p)!.closed)).toEqual([false, false, false, false]);
    let handed: Picture | null = null;
    cache.whenReady('e', null, (p) => (handed = p));
    expect(handed).toBe(bitmaps.get('url:e'));
  });

  it('closes a picture let go while it was still loading, and the caller that stopped waiting never gets it', async () => {
    const bitmaps = fakeDecoder();
    const cache = new PictureCache(0, async (p) => p);
    const got = vi.fn();
    const stop = cache.whenReady('a', null, got);
    stop();
    for (const path of ['b', 'c', 'd', 'e']) await ready(cache, path);
    await Promise.resolve();
    expect(bitmaps.get('a')!.closed).toBe(true);
    expect(got).not.toHaveBeenCalled();
  });

  it('keeps a file and its smaller copy apart', async () => {
    const bitmaps = fakeDecoder();
    const asked: [string, number | null][] = [];
    const cache = new PictureCache(100 * PICTURE, async (p, side) => {
      asked.push([p, side]);
      return side === null ? p : `${p}@${side}`;
    });
    const whole = await ready(cache, '/t/a.jpg');
    const copy = await ready(cache, '/t/a.jpg', 512);
    expect(copy).not.toBe(whole);
    expect(await ready(cache, '/t/a.jpg', 512)).toBe(copy);
    expect(asked).toEqual([
      ['/t/a.jpg', null],
      ['/t/a.jpg', 512],
    ]);
    expect([...bitmaps.keys()]).toEqual(['/t/a.jpg', '/t/a.jpg@512']);
    // While a copy of another length loads, the one asked last stands in.
    cache.get('/t/a.jpg', 256);
    expect(cache.standIn('/t/a.jpg')).toBe(copy);
    expect(cache.standIn('/t/b.jpg')).toBeNull();
  });

  it('asks the core for a copy, and shows the file itself where none could be made', async () => {
    const bitmaps = fakeDecoder();
    let sink!: BridgeSink;
    const asked: unknown[] = [];
    installBridge(
      createBridge({
        kind: 'window',
        start: (s) => (sink = s),
        send: (id, cmd, args) => {
          asked.push({ cmd, ...args });
          const path = (args.paths as string[])[0];
          queueMicrotask(() => (path.includes('broken') ? sink.reply(id, false, '이미지 해석 실패') : sink.reply(id, true, [path === '/t/odd.jpg' ? null : path + '.small.jpg'])));
        },
        fileUrl: (p) => 'url:' + p,
      }),
    );
    const cache = new PictureCache();
    await ready(cache, '/t/a.jpg', 384);
    await ready(cache, '/t/odd.jpg', 384);
    await ready(cache, '/t/broken.jpg', 384);
    await ready(cache, '/t/b.jpg', null);
    expect(asked).toEqual(['/t/a.jpg', '/t/odd.jpg', '/t/broken.jpg'].map((p) => ({ cmd: 'list_pictures', paths: [p], side: 384 })));
    expect([...bitmaps.keys()]).toEqual(['url:/t/a.jpg.small.jpg', 'url:/t/odd.jpg', 'url:/t/broken.jpg', 'url:/t/b.jpg']);
  });

  it('keeps the same pictures over every round of a loop longer than its room, letting go the one playback passed last', async () => {
    fakeDecoder();
    const decode = globalThis.createImageBitmap as unknown as (blob: string) => Promise<{ closed: boolean }>;
    const decoded: string[] = [];
    const open: { closed: boolean }[] = [];
    vi.stubGlobal('createImageBitmap', async (blob: string) => {
      decoded.push(blob);
      const bitmap = await decode(blob);
      open.push(bitmap);
      return bitmap;
    });
    const cache = new PictureCache(5 * PICTURE, async (p) => p);
    const loop = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'];
    const play = async () => {
      const before = decoded.length;
      let shown: string | null = null;
      for (const path of loop) {
        await ready(cache, path);
        if (shown) cache.passed(shown);
        shown = path;
      }
      return decoded.slice(before);
    };
    expect(await play()).toEqual(loop);
    // Room for five of eight: letting the oldest go would load all eight on every round.
    const later: number[] = [];
    for (let round = 0; round < 6; round++) later.push((await play()).length);
    expect(Math.max(...later)).toBeLessThanOrEqual(5);
    expect(later.reduce((a, b) => a + b, 0)).toBeLessThanOrEqual(6 * 4);
    expect(open.filter((b) => !b.closed).length).toBeLessThanOrEqual(5);
  });

  it('asks where a picture is only once, unless loading it failed', async () => {
    fakeDecoder();
    const asked: string[] = [];
    let broken = true;
    const cache = new PictureCache(0, async (p) => {
      asked.push(p);
      return p;
    });
    vi.stubGlobal('fetch', async (url: string) => ({ ok: !(broken && url === 'x'), blob: async () => url }));
    vi.stubGlobal('Image', class {
      onerror: (() => void) | null = null;
      set src(_: string) {
        queueMicrotask(() => this.onerror?.());
      }
    });
    // Nothing is kept beyond four, so 'a' is let go and decoded again when it comes round.
    for (const path of ['a', 'b', 'c', 'd', 'e', 'a']) await ready(cache, path);
    expect(await ready(cache, 'x')).toBeNull();
    broken = false;
    for (const path of ['b', 'c', 'd', 'e']) await ready(cache, path);
    expect(await ready(cache, 'x')).not.toBeNull();
    expect(asked).toEqual(['a', 'b', 'c', 'd', 'e', 'x', 'x']);
  });

  it('tries a picture that failed again once a while has passed, not on every ask', async () => {
    fakeDecoder();
    let clock = 0;
    let up = false;
    const fetched: string[] = [];
    vi.stubGlobal('fetch', async (url: string) => {
      fetched.push(url);
      return { ok: up, blob: async () => url };
    });
    vi.stubGlobal('Image', class {
      onerror: (() => void) | null = null;
      set src(_: string) {
        queueMicrotask(() => this.onerror?.());
      }
    });
    const cache = new PictureCache(100 * PICTURE, async (p) => p, () => clock);
    expect(await ready(cache, 'a')).toBeNull();
    // The program is back, but a step of playback a moment later does not ask again.
    up = true;
    clock += RETRY_FAILED_MS - 1;
    expect(await ready(cache, 'a')).toBeNull();
    expect(fetched).toEqual(['a']);
    clock += 1;
    expect(await ready(cache, 'a')).not.toBeNull();
    expect(fetched).toEqual(['a', 'a']);
  });
});
