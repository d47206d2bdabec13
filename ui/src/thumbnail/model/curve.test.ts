import { describe, expect, it } from 'vitest';
import { curveLut, curvePath, curveTable, isIdentityCurve, lutTableValues, movePoint, normalizeCurve, pointNear } from './curve';

const LEVELS = [0, 32, 64, 96, 128, 160, 192, 224, 255];
const at = (table: number[], levels: number[]) => levels.map((i) => table[i]);

describe('curveLut', () => {
  it.each([
    ['one raised middle point', [{ x: 0, y: 0 }, { x: 128, y: 160 }, { x: 255, y: 255 }], LEVELS, [0, 42, 85, 126, 160, 187, 211, 233, 255]],
    ['an S without overshoot', [{ x: 0, y: 0 }, { x: 64, y: 32 }, { x: 192, y: 224 }, { x: 255, y: 255 }], LEVELS, [0, 14, 32, 71, 128, 186, 224, 241, 255]],
    ['two points make a straight line', [{ x: 0, y: 40 }, { x: 255, y: 200 }], [0, 128, 255], [40, 120, 200]],
  ])('%s', (_, points, levels, want) => {
    expect(at(curveLut(points), levels)).toEqual(want);
  });

  it('the identity gives i → i and the inverse 255 → 0', () => {
    expect(curveLut([{ x: 0, y: 0 }, { x: 255, y: 255 }])).toEqual(Array.from({ length: 256 }, (_, i) => i));
    expect(curveLut([{ x: 0, y: 255 }, { x: 255, y: 0 }])).toEqual(Array.from({ length: 256 }, (_, i) => 255 - i));
  });

  it('an S curve stays monotone and inside 0–255', () => {
    const t = curveLut([{ x: 0, y: 0 }, { x: 30, y: 5 }, { x: 40, y: 250 }, { x: 255, y: 255 }]);
    expect(t).toHaveLength(256);
    for (let i = 1; i < 256; i++) expect(t[i]).toBeGreaterThanOrEqual(t[i - 1]);
    expect(Math.max(...t)).toBeLessThanOrEqual(255);
  });

  it('a flat segment between a rise and a fall is held at a zero tangent', () => {
    const t = curveLut([{ x: 0, y: 0 }, { x: 128, y: 255 }, { x: 255, y: 0 }]);
    expect(t[128]).toBe(255);
    expect(Math.max(...t)).toBe(255);
  });

  it.each([[[]], [[{ x: 50, y: 90 }]], [null]])('%o is the identity', (points) => {
    expect(curveLut(points)).toEqual(Array.from({ length: 256 }, (_, i) => i));
  });
});

describe('normalizeCurve', () => {
  it('sorts by x keeping ties in order, clamps, and pins the ends to 0 and 255', () => {
    expect(normalizeCurve([{ x: 300, y: -4 }, { x: 100, y: 1 }, { x: 100, y: 2 }, { x: 20, y: 999 }])).toEqual([
      { x: 0, y: 255 },
      { x: 100, y: 1 },
      { x: 100, y: 2 },
      { x: 255, y: 0 },
    ]);
  });
  it('fewer than two points is the identity', () => {
    expect(normalizeCurve([{ x: 9, y: 9 }])).toEqual([{ x: 0, y: 0 }, { x: 255, y: 255 }]);
  });
});

describe('isIdentityCurve and curveTable', () => {
  it.each([
    [[{ x: 0, y: 0 }, { x: 255, y: 255 }], true],
    [[{ x: 3, y: 0 }, { x: 250, y: 255 }], true],
    [[], true],
    [[{ x: 0, y: 0 }, { x: 128, y: 128 }, { x: 255, y: 255 }], false],
    [[{ x: 0, y: 1 }, { x: 255, y: 255 }], false],
  ])('%o → %s', (points, identity) => {
    expect(isIdentityCurve(points)).toBe(identity);
    expect(curveTable(points) === undefined).toBe(identity);
  });
  it('no curve sends no table; three diagonal points send the identity table', () => {
    expect(curveTable(undefined)).toBeUndefined();
    expect(curveTable([{ x: 0, y: 0 }, { x: 128, y: 128 }, { x: 255, y: 255 }])).toEqual(Array.from({ length: 256 }, (_, i) => i));
  });
});

describe('lutTableValues', () => {
  it('writes each entry over 255 with four decimals', () => {
    expect(lutTableValues([0, 1, 128, 255])).toBe('0.0000 0.0039 0.5020 1.0000');
  });
});

describe('curvePath', () => {
  it('samples 33 points of the identity', () => {
    const path = curvePath(curveLut(null), 236);
    const points = path.slice(1).split('L');
    expect(points).toHaveLength(33);
    expect(points[0]).toBe('0.00,236.00');
    expect(points[16]).toBe('118.00,117.54'); // level 127.5 reads entry 128
    expect(points[32]).toBe('236.00,0.00');
    expect(points[1]).toBe('7.38,228.60');
  });
  it('reads the table at the rounded level', () => {
    const table = Array.from({ length: 256 }, () => 0);
    table[8] = 255; // 7.96875 rounds to 8
    expect(curvePath(table, 255).split('L')[1]).toBe('7.97,0.00');
  });
});

describe('movePoint', () => {
  const pts = [{ x: 0, y: 0 }, { x: 100, y: 90 }, { x: 150, y: 160 }, { x: 255, y: 255 }];
  it.each([
    ['past the next point stops 6 before it', 1, 200, 50, { x: 144, y: 50 }],
    ['past the previous point stops 6 after it', 2, 10, 50, { x: 106, y: 50 }],
    ['an end point moves only up and down', 0, 80, 30, { x: 0, y: 30 }],
    ['the last one too', 3, 10, 200, { x: 255, y: 200 }],
  ])('%s', (_, index, x, y, want) => {
    const next = movePoint(pts, index, x, y);
    expect(next[index]).toEqual(want);
    expect(next.filter((_, i) => i !== index)).toEqual(pts.filter((_, i) => i !== index));
  });
});

describe('pointNear', () => {
  const pts = [{ x: 0, y: 0 }, { x: 127.5, y: 127.5 }, { x: 255, y: 255 }];
  it('finds the first point within 12 drawing units, inclusive', () => {
    expect(pointNear(pts, 118 + 12, 118, 236, 12)).toBe(1);
    expect(pointNear(pts, 118 + 12.01, 118, 236, 12)).toBe(-1);
    expect(pointNear(pts, 3, 233, 236, 12)).toBe(0);
    expect(pointNear(pts, 3, 233, 236, 12, 1, 2)).toBe(-1);
  });
});
