import { describe, expect, it } from 'vitest';
import { placeTooltip, splitTipLines, tipMaxWidth } from './tooltipLayout';

describe('splitTipLines', () => {
  it.each([
    ['목록의 사진을 모두 뺍니다. 사진 파일은 지워지지 않습니다.', ['목록의 사진을 모두 뺍니다.', '사진 파일은 지워지지 않습니다.']],
    ['배율 1.5 배로 키웁니다', ['배율 1.5 배로 키웁니다']],
    ['  앞뒤 공백.\n\n  다음 줄.   ', ['앞뒤 공백.', '다음 줄.']],
    ['끝. ', ['끝.']],
    ['', []],
    ['   ', []],
    ['점 없이 공백만  있는 글', ['점 없이 공백만  있는 글']],
    ["(너무 크면 긴 변 1280 까지 줄입니다). 사진 비율이 '영역 벗어나기' 를", ["(너무 크면 긴 변 1280 까지 줄입니다).", "사진 비율이 '영역 벗어나기' 를"]],
  ])('%j', (text, lines) => {
    expect(splitTipLines(text)).toEqual(lines);
  });
});

describe('placeTooltip', () => {
  const W = 1280;
  it.each([
    // trigger {left, top, width, height}, box w, h → expected left, top, below
    ['centred above in open space', { left: 600, top: 400, width: 80, height: 30 }, 200, 40, 540, 354, false],
    ['flips below at the top edge', { left: 600, top: 20, width: 80, height: 30 }, 200, 40, 540, 56, true],
    ['exactly the margin left: stays above', { left: 600, top: 56, width: 80, height: 30 }, 200, 40, 540, 10, false],
    ['one pixel short: goes below', { left: 600, top: 55.5, width: 80, height: 30 }, 200, 40, 540, 91.5, true],
    ['clamped 10 px inside the right edge', { left: 1250, top: 400, width: 26, height: 26 }, 300, 40, W - 10 - 300, 354, false],
    ['clamped 10 px inside the left edge', { left: 0, top: 400, width: 26, height: 26 }, 300, 40, 10, 354, false],
    ['top right corner: below and inside', { left: 1254, top: 0, width: 26, height: 26 }, 300, 60, W - 310, 32, true],
  ])('%s', (_name, trigger, w, h, left, top, below) => {
    expect(placeTooltip(trigger, w, h, W)).toEqual({ left, top, below });
  });

  it('a box wider than the window allows is centred rather than pushed off one side', () => {
    expect(placeTooltip({ left: 0, top: 300, width: 10, height: 10 }, 400, 20, 300).left).toBe(-50);
  });

  it.each([
    [1280, 620],
    [500, 476],
  ])('max width for a %d px window is %d', (w, max) => {
    expect(tipMaxWidth(w)).toBe(max);
  });
});
