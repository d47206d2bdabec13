import { describe, expect, it } from 'vitest';
import { HISTORY_LIMIT, pushEditSnapshot, undoEdit, type EditHistory } from './history';

const photo = (x: number, zooms?: boolean) => ({
  path: '/p.jpg',
  crops: { '1:1': { x, y: 0, w: 10, h: 10 } },
  ...(zooms ? { zooms: [{ src: { x: 0, y: 0, w: 8, h: 8 }, dest: { x: x, y: 0, w: 16, h: 16 } }] } : {}),
});

describe('edit history', () => {
  it('undo gives back the newest snapshot, crops and insets, then the one before', () => {
    let h: EditHistory = {};
    h = pushEditSnapshot(h, photo(1));
    h = pushEditSnapshot(h, photo(2, true));
    let u = undoEdit(h, '/p.jpg')!;
    expect(u.snapshot).toEqual({ crops: photo(2).crops, zooms: photo(2, true).zooms });
    u = undoEdit(u.history, '/p.jpg')!;
    expect(u.snapshot).toEqual({ crops: photo(1).crops });
    expect(undoEdit(u.history, '/p.jpg')).toBeNull();
  });

  it('a snapshot is a copy: later changes to the photo do not reach it', () => {
    const p = photo(1, true);
    const h = pushEditSnapshot({}, p);
    p.crops['1:1'].x = 99;
    p.zooms![0].dest.x = 99;
    expect(undoEdit(h, '/p.jpg')!.snapshot.crops['1:1'].x).toBe(1);
    expect(undoEdit(h, '/p.jpg')!.snapshot.zooms![0].dest.x).toBe(1);
  });

  it('keeps 100 per photo: the 101st drops the oldest', () => {
    let h: EditHistory = {};
    for (let i = 0; i <= HISTORY_LIMIT; i++) h = pushEditSnapshot(h, photo(i));
    expect(h['/p.jpg']).toHaveLength(100);
    expect(h['/p.jpg'][0].crops['1:1'].x).toBe(1);
    expect(h['/p.jpg'][99].crops['1:1'].x).toBe(100);
  });

  it('photos keep separate histories', () => {
    const h = pushEditSnapshot({}, { path: '/a', crops: {} });
    expect(undoEdit(h, '/b')).toBeNull();
    expect(undoEdit(h, '/a')).not.toBeNull();
  });
});
