import { afterEach, describe, expect, it, vi } from 'vitest';
import { PictureCache, type Picture } from './pictureCache';

afterEach(() => vi.unstubAllGlobals());

/** Stands in for the browser: every fetched file decodes to a bitmap that records its closing. */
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

const ready = (cache: PictureCache, path: string) => new Promise<Picture | null>((resolve) => cache.whenReady(path, resolve));

describe('PictureCache', () => {
  it('keeps the newest pictures decoded, closes the ones it lets go, and hands out a kept one at once', async () => {
    const bitmaps = fakeDecoder();
    const cache = new PictureCache(2, (p) => 'url:' + p);
    await ready(cache, 'a');
    await ready(cache, 'b');
    await ready(cache, 'a');
    await ready(cache, 'c');
    expect(bitmaps.get('url:b')!.closed).toBe(true);
    expect(bitmaps.get('url:a')!.closed).toBe(false);
    let handed: Picture | null = null;
    cache.whenReady('c', (p) => (handed = p));
    expect(handed).toBe(bitmaps.get('url:c'));
  });

  it('closes a picture let go while it was still loading, and the caller that stopped waiting never gets it', async () => {
    const bitmaps = fakeDecoder();
    const cache = new PictureCache(1, (p) => p);
    const got = vi.fn();
    const stop = cache.whenReady('a', got);
    stop();
    cache.get('b');
    await ready(cache, 'b');
    await Promise.resolve();
    expect(bitmaps.get('a')!.closed).toBe(true);
    expect(got).not.toHaveBeenCalled();
  });
});
