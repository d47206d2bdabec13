import { describe, expect, it } from 'vitest';
import { cropViewport, fitScale } from './viewport';

const view = (stageW: number, stageH: number, extra = {}) => ({ stageW, stageH, panX: 0, panY: 0, heldScale: null, ...extra });

describe('cropViewport', () => {
  it('a crop inside the photo: bounds are the photo, fitted with 72 pixels to spare', () => {
    const v = cropViewport({ x: 250, y: 0, w: 500, h: 500 }, 1000, 500, view(1072, 872));
    expect(v).toEqual({ minX: 0, minY: 0, boundsW: 1000, boundsH: 500, scale: 1, left: 36, top: 186 });
  });

  it('a crop past the photo widens the bounds', () => {
    const v = cropViewport({ x: -250, y: -100, w: 600, h: 600 }, 1000, 300, view(572, 572));
    expect(v).toMatchObject({ minX: -250, minY: -100, boundsW: 1250, boundsH: 600, scale: 0.4 });
    expect(v.left).toBeCloseTo(36);
  });

  it('a held scale wins over the fit, and the pan shifts the content', () => {
    const v = cropViewport({ x: 0, y: 0, w: 100, h: 100 }, 100, 100, view(172, 172, { heldScale: 2, panX: 10, panY: -5 }));
    expect(v.scale).toBe(2);
    expect(v.left).toBe((172 - 200) / 2 + 10);
    expect(v.top).toBe((172 - 200) / 2 - 5);
  });

  it('before the stage has a size nothing is drawn, held scale or not', () => {
    expect(cropViewport({ x: 0, y: 0, w: 10, h: 10 }, 10, 10, view(0, 0, { heldScale: 1 })).scale).toBe(0);
  });

  it('a degenerate photo cannot divide by zero', () => {
    const v = cropViewport({ x: 0, y: 0, w: 0, h: 0 }, 0, 0, view(100, 100));
    expect(v).toMatchObject({ boundsW: 1, boundsH: 1, scale: 28 });
    expect(fitScale(100000, 100000, 100, 100)).toBe(0.01);
  });
});
