import { describe, expect, it } from 'vitest';
import { snapCrop } from './snap';

describe('snapCrop', () => {
  const W = 1000;
  const H = 800;
  it.each([
    ['off does nothing', { x: 2, y: 3, w: 100, h: 100 }, 1, false, { x: 2, y: 3, w: 100, h: 100 }],
    ['near edges at scale 1', { x: 12, y: 5, w: 100, h: 100 }, 1, true, { x: 0, y: 0, w: 100, h: 100 }],
    ['13 screen pixels is too far', { x: 13, y: -13, w: 100, h: 100 }, 1, true, { x: 13, y: -13, w: 100, h: 100 }],
    ['far edges', { x: 890, y: 690, w: 100, h: 100 }, 1, true, { x: 900, y: 700, w: 100, h: 100 }],
    ['centre', { x: 445, y: 355, w: 100, h: 100 }, 1, true, { x: 450, y: 350, w: 100, h: 100 }],
    // At scale 0.5 the reach is 26 source pixels: the centre (20 away) wins over the left edge (5 away).
    ['centre before edge at scale 0.5', { x: 5, y: 0, w: 950, h: 100 }, 0.5, true, { x: 25, y: 0, w: 950, h: 100 }],
    ['at scale 2 the reach shrinks to 6.5', { x: 7, y: 6, w: 100, h: 100 }, 2, true, { x: 7, y: 0, w: 100, h: 100 }],
    ['axes are independent', { x: 300, y: 10, w: 100, h: 100 }, 1, true, { x: 300, y: 0, w: 100, h: 100 }],
  ])('%s', (_, crop, scale, enabled, want) => {
    expect(snapCrop(crop, W, H, scale, enabled)).toEqual(want);
  });
});
