import { describe, expect, it } from 'vitest';
import { clampCrop, coverCrop, fitCrop, previewPlacement } from './crop';

describe('fitCrop and coverCrop', () => {
  it.each([
    [1000, 500, 1, { x: 250, y: 0, w: 500, h: 500 }, { x: 0, y: -250, w: 1000, h: 1000 }],
    [500, 1000, 1, { x: 0, y: 250, w: 500, h: 500 }, { x: -250, y: 0, w: 1000, h: 1000 }],
    [1000, 1000, 0.8, { x: 100, y: 0, w: 800, h: 1000 }, { x: 0, y: -125, w: 1000, h: 1250 }],
    [400, 400, 1, { x: 0, y: 0, w: 400, h: 400 }, { x: 0, y: 0, w: 400, h: 400 }],
  ])('%i×%i at ratio %f', (W, H, r, fit, cover) => {
    expect(fitCrop(W, H, r)).toEqual(fit);
    expect(coverCrop(W, H, r)).toEqual(cover);
  });
});

describe('clampCrop', () => {
  it.each([
    // inside the photo
    ['a covering crop lands top-left', { x: 0, y: -250, w: 1000, h: 1000 }, 1000, 500, false, { x: 0, y: 0, w: 500, h: 500 }],
    ['width 10 comes back as 40', { x: 10, y: 10, w: 10, h: 10 }, 1000, 500, false, { x: 10, y: 10, w: 40, h: 40 }],
    ['a photo narrower than 40 gives its own width', { x: 0, y: 0, w: 10, h: 10 }, 30, 30, false, { x: 0, y: 0, w: 30, h: 30 }],
    ['past the right edge', { x: 900, y: 0, w: 200, h: 200 }, 1000, 500, false, { x: 800, y: 0, w: 200, h: 200 }],
    ['above the top', { x: 5, y: -40, w: 100, h: 125 }, 1000, 500, false, { x: 5, y: 0, w: 100, h: 125 }],
    ['the ratio is kept when the width shrinks', { x: 0, y: 0, w: 2000, h: 2500 }, 1000, 500, false, { x: 0, y: 0, w: 400, h: 500 }],
    // outside allowed
    ['a 400-wide crop stops at x = −300', { x: -900, y: 0, w: 400, h: 400 }, 1000, 1000, true, { x: -300, y: 0, w: 400, h: 400 }],
    ['and at x = W − 100', { x: 5000, y: 0, w: 400, h: 400 }, 1000, 1000, true, { x: 900, y: 0, w: 400, h: 400 }],
    ['vertically the same', { x: 0, y: -5000, w: 400, h: 200 }, 1000, 1000, true, { x: 0, y: -150, w: 400, h: 200 }],
    ['width at most 2.5 × the longer side, still overlapping a quarter', { x: 0, y: 0, w: 9000, h: 9000 }, 1000, 600, true, { x: 0, y: -25, w: 2500, h: 2500 }],
    ['width at least 40', { x: 0, y: 0, w: 4, h: 2 }, 1000, 600, true, { x: 0, y: 0, w: 40, h: 20 }],
    ['a covering crop stays', { x: 0, y: -250, w: 1000, h: 1000 }, 1000, 500, true, { x: 0, y: -250, w: 1000, h: 1000 }],
  ])('%s', (_, crop, W, H, outside, want) => {
    expect(clampCrop(crop, W, H, outside)).toEqual(want);
  });

  it('allow outside defaults to off', () => {
    expect(clampCrop({ x: -50, y: 0, w: 100, h: 100 }, 1000, 1000)).toEqual({ x: 0, y: 0, w: 100, h: 100 });
  });
});

describe('previewPlacement', () => {
  it.each([
    [{ x: 250, y: 0, w: 500, h: 500 }, 1000, 500, 118, { width: 236, height: 118, left: -59, top: -0 }],
    [{ x: -100, y: -50, w: 200, h: 200 }, 100, 100, 100, { width: 50, height: 50, left: 50, top: 25 }],
  ])('%o', (crop, W, H, box, want) => {
    expect(previewPlacement(crop, W, H, box)).toEqual(want);
  });
});
