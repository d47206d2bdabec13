import { describe, expect, it } from 'vitest';
import type { CropRect } from '../../bridge';
import { loadCases } from '../../testing/cases';
import type { Handle } from './cropDrag';
import {
  bandLabel,
  bandRect,
  clampLowWins,
  factorLabel,
  insetBox,
  insetFromBand,
  insetPhotoPlacement,
  moveInset,
  pastedInset,
  pointerToPhoto,
  resizeInset,
  withoutInset,
  type InsetArea,
} from './zoomInsets';

const area: InsetArea = { left: 0, top: 0, right: 1000, bottom: 800 };
const box = (x: number, y: number, w: number, h: number): CropRect => ({ x, y, w, h });

describe('selecting', () => {
  it('takes the band from any two corners, and makes nothing below 8 source pixels a side', () => {
    expect(bandRect({ x: 50, y: 80 }, { x: 10, y: 20 })).toEqual(box(10, 20, 40, 60));
    expect(insetFromBand(box(0, 0, 7, 200))).toBeNull();
    expect(insetFromBand(box(0, 0, 200, 7.9))).toBeNull();
    const made = insetFromBand(box(3, 4, 8, 8))!;
    expect(made).toEqual({ src: box(3, 4, 8, 8), dest: box(3, 4, 8, 8) });
    expect(made.dest).not.toBe(made.src);
    expect(factorLabel(made)).toBe('1.0배');
    expect(bandLabel(box(0, 0, 120.4, 79.5))).toBe('120 × 80');
  });

  it('maps the pointer into the photo and clamps it there', () => {
    const at = (x: number, y: number) => pointerToPhoto({ x, y }, { x: 100, y: 50 }, 0.5, { x: -200, y: 0 }, 1000, 600);
    expect(at(300, 150)).toEqual({ x: 200, y: 200 });
    expect(at(0, 0)).toEqual({ x: 0, y: 0 });
    expect(at(5000, 5000)).toEqual({ x: 1000, y: 600 });
  });
});

describe('moving and resizing', () => {
  it('lets the lower bound win when the bounds cross', () => {
    expect(clampLowWins(5, 10, 3)).toBe(10);
    expect(clampLowWins(50, 0, 30)).toBe(30);
  });

  it('keeps a moved inset inside the bounds', () => {
    expect(moveInset(box(100, 100, 100, 50), 30, -20, area)).toEqual(box(130, 80, 100, 50));
    expect(moveInset(box(100, 100, 100, 50), 5000, -5000, area)).toEqual(box(900, 0, 100, 50));
    expect(moveInset(box(-300, 0, 100, 50), 0, 0, { left: -500, top: 0, right: 1000, bottom: 800 }).x).toBe(-300);
  });

  const start = box(400, 300, 100, 50);
  it.each<[Handle, number, number, boolean, CropRect]>([
    ['se', 50, 0, false, box(400, 300, 150, 75)],
    ['se', 50, 0, true, box(400, 300, 150, 50)],
    ['se', 0, 40, false, box(400, 300, 100, 50)], // corners follow only the horizontal travel
    ['se', 50, 40, true, box(400, 300, 150, 90)],
    ['nw', 50, 0, false, box(450, 325, 50, 25)],
    ['n', 0, -50, false, box(350, 250, 200, 100)], // n keeps the horizontal centre
    ['s', 0, 25, true, box(400, 300, 100, 75)],
    ['w', 30, 0, true, box(430, 300, 70, 50)],
    ['e', 20, 0, false, box(400, 295, 120, 60)], // e keeps the vertical centre
    ['e', -500, 0, false, box(400, 321, 16, 8)], // never below 16 on the dragged side
    ['w', 500, 0, true, box(484, 300, 16, 50)],
    ['se', 5000, 0, false, box(400, 300, 600, 300)], // bounded by the area's right edge
    ['e', 5000, 0, true, box(400, 300, 600, 50)],
  ])('%s by (%d, %d), free %s', (handle, dx, dy, free, want) => {
    const got = resizeInset(start, handle, dx, dy, free, area);
    for (const k of ['x', 'y', 'w', 'h'] as const) expect(got[k]).toBeCloseTo(want[k], 9);
  });

  it('grows an edge-centred inset only as far as the nearer side allows', () => {
    // Centre 60 from the top: an e drag keeping the aspect may grow the height to 120 at most.
    const got = resizeInset(box(100, 35, 100, 50), 'e', 1000, 0, false, area);
    expect(got.h).toBeCloseTo(120, 9);
    expect(got.w).toBeCloseTo(240, 9);
    expect(got.y).toBeCloseTo(0, 9);
  });
});

describe('removing and pasting', () => {
  it('leaves no list behind the last inset', () => {
    const z = { src: box(0, 0, 10, 10), dest: box(0, 0, 10, 10) };
    expect(withoutInset([z], 0)).toBeUndefined();
    expect(withoutInset([z, { ...z, dest: box(5, 5, 10, 10) }], 0)).toEqual([{ ...z, dest: box(5, 5, 10, 10) }]);
  });

  it('pastes 24 screen pixels right and down, clamped like a move', () => {
    const clip = { src: box(10, 10, 20, 20), dest: box(100, 100, 40, 40) };
    expect(pastedInset(clip, 0.5, area)).toEqual({ src: box(10, 10, 20, 20), dest: box(148, 148, 40, 40) });
    expect(pastedInset(clip, 0, area).dest).toEqual(box(124, 124, 40, 40));
    expect(pastedInset({ ...clip, dest: box(990, 790, 40, 40) }, 1, area).dest).toEqual(box(960, 760, 40, 40));
    expect(pastedInset(clip, 1, area).src).not.toBe(clip.src);
  });
});

describe('drawing', () => {
  it('places the whole photo inside the box so that src fills it', () => {
    const z = { src: box(100, 50, 100, 100), dest: box(0, 0, 300, 200) };
    expect(insetPhotoPlacement(z, 1000, 500, 0.5)).toEqual({ width: 1500, height: 500, left: -150, top: -50 });
  });

  interface PlacementCase {
    why: string;
    crop: CropRect;
    width: number;
    dest: CropRect;
    expect: { left: number; top: number; width: number; height: number };
  }
  const away = (v: number) => Math.sign(v) * Math.round(Math.abs(v));
  it.each(loadCases<{ cases: PlacementCase[] }>('inset_placement').cases)('$why', (c) => {
    // A preview card draws at scale = card width / crop width from the crop's top-left, like the core.
    const b = insetBox(c.dest, c.width / c.crop.w, c.crop);
    expect({ left: away(b.x) + 0, top: away(b.y) + 0, width: Math.max(1, away(b.w)), height: Math.max(1, away(b.h)) }).toEqual(c.expect);
  });
});
