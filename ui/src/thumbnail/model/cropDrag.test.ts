import { describe, expect, it } from 'vitest';
import { dragCrop, type Handle } from './cropDrag';

const start = { x: 100, y: 100, w: 200, h: 200 };

describe('dragCrop', () => {
  it.each<[string, Handle | null, number, number, { x: number; y: number; w: number; h: number }]>([
    ['move', null, 30, -20, { x: 130, y: 80, w: 200, h: 200 }],
    ['se grows, top-left fixed', 'se', 50, 0, { x: 100, y: 100, w: 250, h: 250 }],
    ['nw grows, bottom-right fixed', 'nw', -50, 0, { x: 50, y: 50, w: 250, h: 250 }],
    ['ne straight up does not resize', 'ne', 0, -80, start],
    ['sw follows only the horizontal travel', 'sw', -40, 500, { x: 60, y: 100, w: 240, h: 240 }],
    ['n up grows about the horizontal centre, bottom fixed', 'n', 0, -40, { x: 80, y: 60, w: 240, h: 240 }],
    ['s down grows, top fixed', 's', 0, 40, { x: 80, y: 100, w: 240, h: 240 }],
    ['e keeps the vertical centre', 'e', 40, 0, { x: 100, y: 80, w: 240, h: 240 }],
    ['w keeps the right edge', 'w', 40, 0, { x: 140, y: 120, w: 160, h: 160 }],
    ['never narrower than 40', 'se', -500, 0, { x: 100, y: 100, w: 40, h: 40 }],
  ])('%s', (_, handle, dx, dy, want) => {
    expect(dragCrop(start, handle, dx, dy, 1)).toEqual(want);
  });

  it('n and s go through the ratio', () => {
    const tall = { x: 0, y: 0, w: 80, h: 100 };
    expect(dragCrop(tall, 's', 0, 100, 0.8)).toEqual({ x: -40, y: 0, w: 160, h: 200 });
  });
});
