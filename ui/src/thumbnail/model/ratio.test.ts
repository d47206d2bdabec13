import { describe, expect, it } from 'vitest';
import { loadCases } from '../../testing/cases';
import { fitCrop } from './crop';
import { ratioGroups, ratioKey } from './ratio';

interface KeyCase {
  width: number;
  height: number;
  key: string;
}
interface FitCase {
  channel: [number, number];
  photo: [number, number];
  crop: { x: number; y: number; w: number; h: number };
}

describe('shared with the core', () => {
  it.each(loadCases<{ cases: KeyCase[] }>('ratio_key').cases)('ratioKey($width, $height) is $key', (c) => {
    expect(ratioKey(c.width, c.height)).toBe(c.key);
  });

  it.each(loadCases<{ cases: FitCase[] }>('fit_crop').cases)('fitCrop of $channel on $photo', (c) => {
    const got = fitCrop(c.photo[0], c.photo[1], c.channel[0] / c.channel[1]);
    for (const k of ['x', 'y', 'w', 'h'] as const) expect(got[k]).toBeCloseTo(c.crop[k], 9);
  });
});

describe('ratioKey', () => {
  it('rounds before reducing', () => {
    expect(ratioKey(999.6, 1000.4)).toBe('1:1');
    expect(ratioKey(800.2, 999.5)).toBe('4:5');
  });
});

describe('ratioGroups', () => {
  const ch = (width: number, height: number, enabled = true) => ({ width, height, enabled });
  it.each([
    ['the defaults', [ch(1000, 1000), ch(800, 1000)], [{ key: '1:1', ratio: 1 }, { key: '4:5', ratio: 0.8 }]],
    ['one group for 1000×1000 and 500×500', [ch(1000, 1000), ch(500, 500)], [{ key: '1:1', ratio: 1 }]],
    ['disabled channels left out', [ch(1000, 1000, false), ch(800, 1000), ch(500, 500)], [{ key: '4:5', ratio: 0.8 }, { key: '1:1', ratio: 1 }]],
    ['none enabled', [ch(1000, 1000, false)], []],
    ['order of first appearance', [ch(800, 1000), ch(1200, 628), ch(400, 500)], [{ key: '4:5', ratio: 0.8 }, { key: '300:157', ratio: 1200 / 628 }]],
  ])('%s', (_, channels, groups) => {
    expect(ratioGroups(channels)).toEqual(groups);
  });
});
