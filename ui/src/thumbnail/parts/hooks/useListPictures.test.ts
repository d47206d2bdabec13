import { describe, expect, it } from 'vitest';
import type { PhotoEntry } from '../../model/photoEntry';
import { needsSmallPicture } from './useListPictures';

const photo = (over: Partial<PhotoEntry>): PhotoEntry => ({
  path: '/p/a.jpg', name: 'a.jpg', width: 800, height: 600, fileSize: 300_000, animated: false, frameCount: 1, crops: {}, ...over,
});

describe('which rows get a small picture from the core', () => {
  it.each([
    ['a small photo in a small file is shown as it is', photo({}), false],
    ['over a megapixel', photo({ width: 1200, height: 1000 }), true],
    ['a small picture in a large file (padded JPEG, raw TIFF)', photo({ fileSize: 10 * 1024 * 1024 }), true],
    ['just at the byte line', photo({ fileSize: 2_000_000 }), false],
    ['an animated GIF keeps its own still, however large', photo({ animated: true, fileSize: 30_000_000, width: 2000, height: 2000 }), false],
    ['an unreadable file has nothing to shrink', photo({ width: 0, height: 0, fileSize: 50_000_000, error: '지원하지 않는 형식입니다' }), false],
  ])('%s', (_, entry, expected) => {
    expect(needsSmallPicture(entry)).toBe(expected);
  });
});
