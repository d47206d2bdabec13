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
    expect(u.restored).toEqual([{ path: '/p.jpg', snapshot: { crops: photo(2).crops, zooms: photo(2, true).zooms } }]);
    u = undoEdit(u.history, '/p.jpg')!;
    expect(u.restored[0].snapshot).toEqual({ crops: photo(1).crops });
    expect(undoEdit(u.history, '/p.jpg')).toBeNull();
  });

  it('a snapshot is a copy: later changes to the photo do not reach it', () => {
    const p = photo(1, true);
    const h = pushEditSnapshot({}, p);
    p.crops['1:1'].x = 99;
    p.zooms![0].dest.x = 99;
    expect(undoEdit(h, '/p.jpg')!.restored[0].snapshot.crops['1:1'].x).toBe(1);
    expect(undoEdit(h, '/p.jpg')!.restored[0].snapshot.zooms![0].dest.x).toBe(1);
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

  it('a batch step is undone in every photo at once, except where a later edit stands on top', () => {
    const at = (path: string, x: number) => ({ path, crops: { '1:1': { x, y: 0, w: 10, h: 10 } } });
    let h: EditHistory = {};
    h = pushEditSnapshot(h, at('/a', 0));
    h = pushEditSnapshot(h, at('/a', 1), 7);
    h = pushEditSnapshot(h, { ...at('/b', 2), curve: [{ x: 0, y: 9 }, { x: 255, y: 255 }] }, 7);
    h = pushEditSnapshot(h, at('/c', 3), 7);
    h = pushEditSnapshot(h, at('/c', 4));
    h = pushEditSnapshot(h, at('/d', 5), 8);
    const u = undoEdit(h, '/b')!;
    expect(u.restored.map((r) => [r.path, r.snapshot.crops['1:1'].x])).toEqual([
      ['/b', 2],
      ['/a', 1],
    ]);
    expect(u.restored[0].snapshot.curve).toEqual([{ x: 0, y: 9 }, { x: 255, y: 255 }]);
    expect(u.restored[1].snapshot.curve).toBeNull();
    expect(u.history['/a']).toHaveLength(1);
    expect(u.history['/c']).toHaveLength(2);
    expect(u.history['/d']).toHaveLength(1);
    // A snapshot of a single edit keeps no curve: curve changes are not undone one by one.
    expect(undoEdit(u.history, '/c')!.restored).toEqual([{ path: '/c', snapshot: { crops: at('/c', 4).crops } }]);
  });
});
