import { describe, expect, it } from 'vitest';
import type { PhotoEntry } from './photoEntry';
import { restoreThumbnail, thumbnailSession, type ThumbnailSession } from './session';

const none = () => undefined;

const framed: PhotoEntry = {
  path: '/p/사진 1.jpg',
  name: '사진 1.jpg',
  width: 2000,
  height: 1000,
  fileSize: 1536,
  animated: false,
  frameCount: 1,
  crops: { '1:1': { x: -250, y: -120.5, w: 1400, h: 1400 }, '4:5': { x: 10, y: 0, w: 800, h: 1000 } },
  curve: [{ x: 0, y: 10 }, { x: 128, y: 160 }, { x: 255, y: 240 }],
  zooms: [{ src: { x: 100, y: 100, w: 50, h: 50 }, dest: { x: 0, y: 0, w: 200, h: 200 } }],
  framing: 'auto',
  padColor: '#e8e4dC',
};
const animated: PhotoEntry = { path: '/p/a.gif', name: 'a.gif', width: 16, height: 16, fileSize: 300, animated: true, frameCount: 3, stillPath: '/c/a/frame_0000.png', crops: {} };
const unreadable: PhotoEntry = { path: '/p/x.txt.jpg', name: 'x.txt.jpg', width: 0, height: 0, fileSize: 9, animated: false, frameCount: 0, error: '지원하지 않는 형식입니다', crops: {} };

const session: ThumbnailSession = {
  photos: [framed, animated, unreadable],
  selectedPath: animated.path,
  selectedKey: '4:5',
  remembered: { [framed.path + '|1:1']: { x: 0, y: 0, w: 1000, h: 1000 } },
};

/** What the next start reads: the record as JSON text and back. */
const throughDisk = (s: ThumbnailSession) => JSON.parse(JSON.stringify(thumbnailSession(s))) as unknown;

describe('the kept thumbnail work', () => {
  it('comes back at the next start exactly as it was', () => {
    expect(restoreThumbnail(throughDisk(session), none)).toEqual({ ...session, damaged: false });
  });

  it('nothing kept is an empty list and no damage', () => {
    expect(restoreThumbnail(null, none)).toEqual({ photos: [], selectedPath: null, selectedKey: null, remembered: {}, damaged: false });
    expect(restoreThumbnail({}, none).damaged).toBe(false);
  });

  it('a photo gone since is a failed row with the reason, keeping its framing; back again, it is whole', () => {
    const reason = '파일 읽기 실패: No such file or directory';
    const gone = restoreThumbnail(throughDisk(session), (p) => (p === framed.path ? reason : undefined));
    expect(gone.photos[0]).toEqual({ ...framed, error: reason });
    expect(gone.damaged).toBe(false);
    // Kept while gone, and whole again once the file is back.
    const back = restoreThumbnail(throughDisk({ ...session, photos: gone.photos }), none);
    expect(back.photos[0]).toEqual(framed);
    // A photo that never could be read keeps the core's reason.
    expect(back.photos[2].error).toBe('지원하지 않는 형식입니다');
  });

  const bad = (change: Partial<Record<keyof PhotoEntry, unknown>>) => ({ ...framed, ...change });
  it.each([
    ['a crop of 2^31 pixels', bad({ crops: { ...framed.crops, '1:1': { x: 0, y: 0, w: 2 ** 31, h: 2 ** 31 } } }), { ...framed, crops: { '4:5': framed.crops['4:5'] } }],
    ['a crop of NaN', bad({ crops: { ...framed.crops, '1:1': { x: null, y: 0, w: 10, h: 10 } } }), { ...framed, crops: { '4:5': framed.crops['4:5'] } }],
    ['a crop of no width', bad({ crops: { ...framed.crops, '1:1': { x: 0, y: 0, w: 0, h: 10 } } }), { ...framed, crops: { '4:5': framed.crops['4:5'] } }],
    ['crops that are a list', bad({ crops: [1] }), { ...framed, crops: {} }],
    ['a curve point beyond 255', bad({ curve: [{ x: 0, y: 0 }, { x: 300, y: 0 }] }), (({ curve: _, ...p }) => p)(framed)],
    ['a curve that is text', bad({ curve: 'up' }), (({ curve: _, ...p }) => p)(framed)],
    ['an inset without a destination', bad({ zooms: [{ src: framed.zooms![0].src }] }), (({ zooms: _, ...p }) => p)(framed)],
    ['a pad colour by name', bad({ padColor: 'beige' }), (({ padColor: _, ...p }) => p)(framed)],
    ['a pad colour with a seventh digit', bad({ padColor: '#e8e4dc0' }), (({ padColor: _, ...p }) => p)(framed)],
    ['a pad colour that is a number', bad({ padColor: 0xe8e4dc }), (({ padColor: _, ...p }) => p)(framed)],
  ])('%s costs that part only, and is reported', (_, entry, expected) => {
    const restored = restoreThumbnail({ photos: [entry, animated] }, none);
    expect(restored.damaged).toBe(true);
    const want = Object.fromEntries(Object.entries(expected).filter(([, v]) => v !== undefined));
    expect(restored.photos).toEqual([want, animated]);
  });

  it('a size of 2^31 makes the photo a failed row, reported', () => {
    const restored = restoreThumbnail({ photos: [bad({ width: 2 ** 31 })] }, none);
    expect(restored.damaged).toBe(true);
    expect(restored.photos[0]).toMatchObject({ path: framed.path, width: 0, error: '읽기 실패' });
  });

  it.each([
    ['null', null],
    ['a number', 5],
    ['an empty path', { ...framed, path: '' }],
    ['a repeated path', framed],
  ])('a photo record that is %s is left out and reported', (_, entry) => {
    const restored = restoreThumbnail({ photos: [framed, entry] }, none);
    expect(restored.photos).toEqual([framed]);
    expect(restored.damaged).toBe(true);
  });

  it('a selection of a photo not in the list, and a remembered crop of none, are dropped', () => {
    const restored = restoreThumbnail({ photos: [framed], selectedPath: '/else', remembered: { '/else|1:1': { x: 0, y: 0, w: 1, h: 1 } } }, none);
    expect(restored.selectedPath).toBeNull();
    expect(restored.remembered).toEqual({});
    expect(restored.damaged).toBe(true);
  });
});
