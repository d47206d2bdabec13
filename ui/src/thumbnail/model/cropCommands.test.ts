import { describe, expect, it } from 'vitest';
import { centredCrop, clampAllCrops, isFitWhole, shownCrop, toggleFitWhole, type CropPhoto } from './cropCommands';

const square = { key: '1:1', ratio: 1 };
const photo = (crops: CropPhoto['crops'] = {}, extra: Partial<CropPhoto> = {}): CropPhoto => ({ path: '/a.jpg', width: 1000, height: 500, crops, ...extra });

describe('crop commands', () => {
  it('the shown crop is the stored one, else the centred crop', () => {
    expect(shownCrop(photo(), square)).toEqual({ x: 250, y: 0, w: 500, h: 500 });
    expect(shownCrop(photo({ '1:1': { x: 1, y: 2, w: 30, h: 30 } }), square)).toEqual({ x: 1, y: 2, w: 30, h: 30 });
  });

  it('centring keeps the size, even for a crop larger than the photo', () => {
    const big = photo({ '1:1': { x: 7, y: 9, w: 1200, h: 1200 } });
    expect(centredCrop(big, square, 'x')).toEqual({ x: -100, y: 9, w: 1200, h: 1200 });
    expect(centredCrop(big, square, 'y')).toEqual({ x: 7, y: -350, w: 1200, h: 1200 });
  });

  it('fit whole photo and back restores the crop exactly and forgets it', () => {
    const before = { x: 12.25, y: 3.5, w: 400, h: 400 };
    const on = toggleFitWhole(photo({ '1:1': before }), square, {});
    expect(on.crop).toEqual({ x: 0, y: -250, w: 1000, h: 1000 });
    expect(on.turnAllowOutsideOn).toBe(true);
    const fitted = photo({ '1:1': on.crop });
    expect(isFitWhole(fitted, square)).toBe(true);
    const off = toggleFitWhole(fitted, square, on.remembered);
    expect(off.crop).toEqual(before);
    expect(off.remembered).toEqual({});
    expect(off.turnAllowOutsideOn).toBe(false);
  });

  it('without a remembered crop, turning fitting off gives the centred crop', () => {
    const off = toggleFitWhole(photo({ '1:1': { x: 0.4, y: -250.3, w: 1000.4, h: 1000.4 } }), square, {});
    expect(off.crop).toEqual({ x: 250, y: 0, w: 500, h: 500 });
  });

  it.each([
    ['no stored crop', photo(), false],
    ['within half a pixel', photo({ '1:1': { x: 0.5, y: -249.5, w: 1000.5, h: 1000.5 } }), true],
    ['beyond half a pixel', photo({ '1:1': { x: 0.6, y: -250, w: 1000, h: 1000 } }), false],
    ['an unreadable photo', photo({ '1:1': { x: 0, y: -250, w: 1000, h: 1000 } }, { error: 'x' }), false],
    ['a photo of the channel proportions, cropped whole', photo({ '1:1': { x: 0, y: 0, w: 500, h: 500 } }, { width: 500 }), false],
    ['a photo within half a pixel of them', photo({ '1:1': { x: 0, y: 0, w: 500.4, h: 500.4 } }, { width: 500.4 }), false],
  ])('fit is on: %s → %s', (_, p, on) => {
    expect(isFitWhole(p, square)).toBe(on);
  });

  it('on a photo of the channel proportions, fitting takes the whole photo and remembers nothing', () => {
    const remembered = { '/other|1:1': { x: 1, y: 1, w: 9, h: 9 } };
    const toggle = toggleFitWhole(photo({ '1:1': { x: 100, y: 100, w: 200, h: 200 } }, { width: 500 }), square, remembered);
    expect(toggle).toEqual({ crop: { x: 0, y: 0, w: 500, h: 500 }, remembered, turnAllowOutsideOn: false });
  });

  it('clamping all crops pulls covering crops inside, skipping unreadable photos and zero widths', () => {
    const cover = { x: 0, y: -250, w: 1000, h: 1000 };
    const [a, b] = clampAllCrops([
      photo({ '1:1': cover, '4:5': { x: 0, y: 0, w: 0, h: 0 } }),
      photo({ '1:1': cover }, { path: '/b', error: '읽기 실패' }),
    ]);
    expect(a.crops).toEqual({ '1:1': { x: 0, y: 0, w: 500, h: 500 }, '4:5': { x: 0, y: 0, w: 0, h: 0 } });
    expect(isFitWhole(a, square)).toBe(false);
    expect(b.crops['1:1']).toEqual(cover);
  });
});
