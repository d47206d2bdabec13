import { describe, expect, it } from 'vitest';
import { ceilingBytes, ceilingChoice, ceilingSummaryLines, ceilingText, isCeilingBytes, isCeilingFormValid } from './ceiling';

describe('ceilingText', () => {
  it.each([
    [100, '100B'],
    [999, '999B'],
    [1000, '1KB'],
    [150000, '150KB'],
    [150001, '150.1KB'],
    [1500000, '1.5MB'],
    [2000000, '2MB'],
    [2097152, '2.1MB'],
  ])('%i bytes read %s, as the core writes them', (bytes, text) => {
    expect(ceilingText(bytes)).toBe(text);
  });
});

describe('the dialog choice', () => {
  it.each([
    [undefined, 'none', ''],
    [1_000_000, '1MB', ''],
    [2_000_000, '2MB', ''],
    [5_000_000, '5MB', ''],
    [150_000, 'custom', '150'],
    // A byte count from elsewhere shows as whole KB not above it, and never as 0.
    [150_999, 'custom', '150'],
    [10, 'custom', '1'],
  ] as const)('stored %s shows as %s %s', (bytes, choice, kb) => {
    expect(ceilingChoice(bytes)).toEqual({ choice, kb });
  });

  it.each([
    ['none', '', 0],
    ['2MB', '', 2_000_000],
    ['custom', '150', 150_000],
    ['custom', '', 0],
  ] as const)('%s with "%s" gives %i bytes', (choice, kb, bytes) => {
    expect(ceilingBytes(choice, kb)).toBe(bytes);
  });

  it.each([
    ['none', '', true],
    ['1MB', 'junk', true],
    ['custom', '', false],
    ['custom', '0', false],
    ['custom', '1', true],
    ['custom', '4294967', true],
    ['custom', '4294968', false],
  ] as const)('%s with "%s" is valid: %s', (choice, kb, valid) => {
    expect(isCeilingFormValid(choice, kb)).toBe(valid);
  });
});

describe('isCeilingBytes', () => {
  it.each([
    [0, true],
    [2_000_000, true],
    [4294967295, true],
    [4294967296, false],
    [-1, false],
    [1.5, false],
    ['2MB', false],
    [null, false],
    [Number.NaN, false],
  ])('%s: %s', (value, ok) => {
    expect(isCeilingBytes(value)).toBe(ok);
  });
});

describe('ceilingSummaryLines', () => {
  it('names lowered and palette files per channel, and nothing for a ceiling that changed nothing', () => {
    expect(
      ceilingSummaryLines([
        { channel: '쿠팡', maxBytes: 150_000, lowered: 3, lowestQuality: 71, fewestColors: null, palette: [], encodes: 4 },
        { channel: '자사몰', maxBytes: 1_000_000, lowered: 0, lowestQuality: null, fewestColors: null, palette: ['/a.png', '/b.png'], encodes: 4 },
        { channel: '여유', maxBytes: 5_000_000, lowered: 0, lowestQuality: null, fewestColors: null, palette: [], encodes: 4 },
        { channel: '움짤', maxBytes: 2_000_000, lowered: 1, lowestQuality: null, fewestColors: 64, palette: [], encodes: 3 },
      ]),
    ).toEqual([
      '쿠팡: 150KB에 맞추려고 3장의 품질을 낮췄습니다 (가장 낮은 품질 71).',
      '자사몰: 1MB에 맞추려고 2장을 256색 PNG로 저장했습니다.',
      '움짤: 2MB에 맞추려고 움직이는 GIF 의 색 수를 64색까지 줄였습니다.',
    ]);
    expect(ceilingSummaryLines(undefined)).toEqual([]);
  });
});
