import { describe, expect, it } from 'vitest';
import type { ProductFraming } from '../../bridge';
import { applyFraming, autoCrop, autoFrame, frameBox, reachesOutside } from './autoFrame';
import type { PhotoEntry } from './photoEntry';

const photo = (path: string, width: number, height: number, extra: Partial<PhotoEntry> = {}): PhotoEntry => ({
  path,
  name: path.slice(1),
  width,
  height,
  fileSize: 1,
  animated: false,
  frameCount: 1,
  crops: {},
  ...extra,
});

describe('frameBox', () => {
  it.each([
    ['wide box, square crop: the width decides', { x: 400, y: 300, w: 200, h: 100 }, 1, 0.08, { x: 384, y: 234, w: 232, h: 232 }],
    ['wide box, 4:5 crop', { x: 400, y: 300, w: 200, h: 100 }, 0.8, 0.08, { x: 384, y: 205, w: 232, h: 290 }],
    ['tall box, square crop: the height decides', { x: 100, y: 100, w: 100, h: 400 }, 1, 0.1, { x: -90, y: 60, w: 480, h: 480 }],
    ['no margin, 2:1 crop', { x: 0, y: 0, w: 100, h: 100 }, 2, 0, { x: -50, y: 0, w: 200, h: 100 }],
  ])('%s', (_name, box, r, margin, want) => {
    const got = frameBox(box, r, margin);
    expect(got).toEqual(want);
    // The margin is even: the box sits in the middle with at least the margin on every side.
    const m = margin * Math.max(box.w, box.h);
    expect(box.x - got.x).toBeGreaterThanOrEqual(m - 1e-9);
    expect(got.y + got.h - (box.y + box.h)).toBeGreaterThanOrEqual(m - 1e-9);
    expect(got.x + got.w / 2).toBeCloseTo(box.x + box.w / 2, 9);
  });
});

describe('autoCrop in a 1000 × 800 photo', () => {
  it.each([
    ['fits inside as framed', { x: 400, y: 300, w: 200, h: 100 }, 1, 0.08, false, { x: 384, y: 234, w: 232, h: 232 }],
    ['at the left edge, inside only: moved in', { x: 0, y: 300, w: 200, h: 100 }, 1, 0.08, false, { x: 0, y: 234, w: 232, h: 232 }],
    ['at the left edge, outside allowed: kept', { x: 0, y: 300, w: 200, h: 100 }, 1, 0.08, true, { x: -16, y: 234, w: 232, h: 232 }],
    ['taller than the crop can be inside: clamped', { x: 100, y: 100, w: 100, h: 600 }, 1, 0.1, false, { x: 0, y: 40, w: 720, h: 720 }],
    ['taller, outside allowed', { x: 100, y: 100, w: 100, h: 600 }, 1, 0.1, true, { x: -210, y: 40, w: 720, h: 720 }],
    ['the whole photo, inside only: shrunk about the centre', { x: 0, y: 0, w: 1000, h: 800 }, 1, 0.08, false, { x: 100, y: 0, w: 800, h: 800 }],
    ['the whole photo, outside allowed', { x: 0, y: 0, w: 1000, h: 800 }, 1, 0.08, true, { x: -80, y: -180, w: 1160, h: 1160 }],
  ])('%s', (_name, box, r, margin, allowOutside, want) => {
    expect(autoCrop(box, 1000, 800, r, margin, allowOutside)).toEqual(want);
  });
});

describe('autoFrame', () => {
  const groups = [
    { key: '1:1', ratio: 1 },
    { key: '4:5', ratio: 0.8 },
  ];
  const answer = (box: ProductFraming['box'], background: string | null = '#f0f0f0'): ProductFraming => ({ box, background, error: null });

  it('frames every group of a photo with a box, marks a scene as missed and leaves the rest alone', () => {
    const kept = { '1:1': { x: 1, y: 2, w: 300, h: 300 } };
    const photos = [
      photo('/a', 1000, 800, { crops: { '3:2': { x: 0, y: 0, w: 300, h: 200 } } }),
      photo('/scene', 1000, 800, { crops: kept }),
      photo('/bad', 0, 0, { error: '읽기 실패' }),
      photo('/unasked', 1000, 800),
    ];
    const changes = autoFrame(
      photos,
      { '/a': answer({ x: 400, y: 300, w: 200, h: 100 }), '/scene': answer(null, null), '/bad': answer(null, null) },
      groups,
      8,
      true,
    );
    expect(changes).toEqual([
      {
        path: '/a',
        framing: 'auto',
        crops: { '3:2': { x: 0, y: 0, w: 300, h: 200 }, '1:1': { x: 384, y: 234, w: 232, h: 232 }, '4:5': { x: 384, y: 205, w: 232, h: 290 } },
      },
      { path: '/scene', framing: 'missed', crops: kept },
    ]);
    // Nothing reaches outside, so no pad colour changes: the changes carry none.
  });

  it('pads each photo whose crop reaches outside with its own backdrop, and leaves the others their colour', () => {
    const photos = [photo('/in', 1000, 800, { padColor: '#123456' }), photo('/edge', 1000, 800), photo('/edge2', 1000, 800, { padColor: '#ffffff' })];
    const changes = autoFrame(
      photos,
      {
        '/in': answer({ x: 400, y: 300, w: 200, h: 100 }, '#ffffff'),
        '/edge': answer({ x: 0, y: 300, w: 200, h: 400 }, '#eeeeee'),
        '/edge2': answer({ x: 0, y: 0, w: 200, h: 400 }, '#dddddd'),
      },
      groups,
      8,
      true,
    );
    expect(changes.map((c) => c.padColor)).toEqual([undefined, '#eeeeee', '#dddddd']);
    expect(reachesOutside(changes[1].crops['1:1'], 1000, 800)).toBe(true);
    // Kept inside the photo, no crop shows a pad.
    expect(autoFrame(photos.slice(1), { '/edge': answer({ x: 0, y: 300, w: 200, h: 400 }, '#eeeeee') }, groups, 8, false)[0].padColor).toBeUndefined();
  });
});

describe('applyFraming', () => {
  const groups = [{ key: '1:1', ratio: 1 }];
  const curve = [
    { x: 0, y: 20 },
    { x: 255, y: 255 },
  ];
  const zooms = [{ src: { x: 450, y: 450, w: 100, h: 100 }, dest: { x: 0, y: 0, w: 200, h: 200 } }];

  it.each([
    [
      'relative to the product boxes when both photos have one',
      { '/s': { x: 400, y: 400, w: 200, h: 200 }, '/t': { x: 900, y: 300, w: 400, h: 400 } },
      { x: 300, y: 300, w: 400, h: 400 },
      { x: 700, y: 100, w: 800, h: 800 },
    ],
    ['relative to the photos otherwise', { '/s': { x: 400, y: 400, w: 200, h: 200 } }, { x: 100, y: 200, w: 400, h: 400 }, { x: 600, y: 200, w: 400, h: 400 }],
  ])('%s', (_name, boxes, sourceCrop, want) => {
    const source = photo('/s', 1000, 1000, { crops: { '1:1': sourceCrop }, curve, zooms });
    const target = photo('/t', 2000, 1000, { curve: [{ x: 0, y: 0 }, { x: 255, y: 200 }] });
    const [change] = applyFraming(source, [source, target], { groups, allowOutside: false, insets: false, boxes });
    expect(change.path).toBe('/t');
    expect(change.crops['1:1']).toEqual(want);
    expect(change.curve).toEqual(curve);
    expect(change.curve).not.toBe(curve);
    expect(change.framing).toBeNull();
    expect('zooms' in change).toBe(false);
    // The source pads with the workspace's colour, so the target goes back to it too.
    expect(change.padColor).toBeNull();
  });

  it('carries the insets only when asked, moved like the crop, and takes away a curve the source does not have', () => {
    const source = photo('/s', 1000, 1000, { zooms, padColor: '#d0c8b0' });
    const target = photo('/t', 1000, 1000, { curve, zooms: [{ src: { x: 1, y: 1, w: 9, h: 9 }, dest: { x: 1, y: 1, w: 9, h: 9 } }] });
    const bad = photo('/bad', 0, 0, { error: '읽기 실패' });
    const changes = applyFraming(source, [target, bad], { groups, allowOutside: false, insets: true, boxes: {} });
    expect(changes).toHaveLength(1);
    expect(changes[0].zooms).toEqual(zooms);
    expect(changes[0].curve).toBeNull();
    expect(changes[0].padColor).toBe('#d0c8b0');
    // The shown photo's group without a stored crop carries its centred crop.
    expect(changes[0].crops['1:1']).toEqual({ x: 0, y: 0, w: 1000, h: 1000 });
  });

  it('a mapped crop outside the photo is clamped as the switch says', () => {
    const source = photo('/s', 1000, 1000, { crops: { '1:1': { x: -200, y: 0, w: 800, h: 800 } } });
    const target = photo('/t', 1000, 1000);
    const inside = applyFraming(source, [target], { groups, allowOutside: false, insets: false, boxes: {} });
    const outside = applyFraming(source, [target], { groups, allowOutside: true, insets: false, boxes: {} });
    expect(inside[0].crops['1:1']).toEqual({ x: 0, y: 0, w: 800, h: 800 });
    expect(outside[0].crops['1:1']).toEqual({ x: -200, y: 0, w: 800, h: 800 });
  });
});
