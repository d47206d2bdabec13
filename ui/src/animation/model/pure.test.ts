import { describe, expect, it } from 'vitest';
import { newProject, addGifScenes, setExcluded, setPlacement, setSize, setDelays } from './project';
import { buildRequest, defaultFileName, readFormat } from './buildRequest';
import { formatSeconds } from './formatSeconds';
import { coverZoom, isCoverFitted, sliderToZoom, zoomToSlider } from './placement';
import { AHEAD_MAX, drawnPixels, movedEnough, nextDue, playerPictureSide, scenesAhead, scrubIndex, secondsInput, storedDelay, surfaceSize, wheelZoom } from './player';
import { buttonTargets, clickSelect, dropSlot, dropTarget, NO_SELECTION, type Selection } from './selection';
import { CARD_STRIDE_PX, scrollToShow, stripView, stripWindow } from './stripWindow';

describe('formatSeconds', () => {
  it.each([
    [1000, '1초'],
    [1500, '1.5초'],
    [20, '0.02초'],
    [1234, '1.23초'],
    [700, '0.7초'],
    [2000, '2초'],
    [1235, '1.24초'],
    [0, '0초'],
  ])('%i ms → %s', (ms, text) => expect(formatSeconds(ms)).toBe(text));
});

describe('zoom slider', () => {
  it.each([
    [0.2, 0],
    [8, 1000],
    [1, 436],
    [2, 624],
  ])('zoom %d sits at %i', (zoom, pos) => expect(zoomToSlider(zoom)).toBe(pos));

  it('maps back onto the same zoom', () => {
    expect(sliderToZoom(0)).toBeCloseTo(0.2, 10);
    expect(sliderToZoom(1000)).toBeCloseTo(8, 10);
    // One slider step is 0.37 % of zoom, so a round trip lands within a fifth of a per cent.
    for (const z of [0.35, 1, 2.5, 7]) expect(Math.abs(sliderToZoom(zoomToSlider(z)) / z - 1)).toBeLessThan(0.002);
  });
});

describe('cover zoom and the fit toggle', () => {
  it.each([
    [1000, 500, 1000, 1000, 2],
    [1000, 500, 2000, 1000, 1],
    [500, 1000, 1000, 500, 4],
    [0, 0, 100, 50, 2],
    [100, 100, 0, 50, 1],
  ])('a %i×%i scene on %i×%i covers at %d', (w, h, cw, ch, cover) => {
    expect(coverZoom({ width: w, height: h }, cw, ch)).toBe(cover);
  });

  it('counts as fitted only at the cover zoom, centred, when covering needs a zoom', () => {
    expect(isCoverFitted(2, { scale: 2.004, x: 0, y: 0 })).toBe(true);
    expect(isCoverFitted(2, { scale: 2.006, x: 0, y: 0 })).toBe(false);
    expect(isCoverFitted(2, { scale: 2, x: 0.1, y: 0 })).toBe(false);
    expect(isCoverFitted(1, { scale: 1, x: 0, y: 0 })).toBe(false);
  });
});

describe('the build request and the file name', () => {
  it('sends the kept scenes in order with their times and placements on the preview canvas', () => {
    let p = addGifScenes(newProject(), {
      path: '/in/a.gif',
      width: 4000,
      height: 2000,
      totalMs: 30,
      frames: [0, 1, 2].map((index) => ({ index, delayMs: 10, thumbPath: `/t${index}.png`, srcPath: `/s${index}.png`, width: 4000, height: 2000 })),
    });
    p = setExcluded(p, [p.scenes[1].id], true);
    p = setDelays(p, [p.scenes[2].id], 1500);
    p = setPlacement(p, p.scenes[2].id, { scale: 2, x: 0.25, y: -0.5 });
    expect(buildRequest(p, '/out/x.webp', 'webp')).toEqual({
      outPath: '/out/x.webp',
      frames: [
        { path: '/s0.png', delayMs: 20, scale: 1, x: 0, y: 0 },
        { path: '/s2.png', delayMs: 1500, scale: 2, x: 0.25, y: -0.5 },
      ],
      width: 1280,
      height: 640,
      padColor: '#ffffff',
      format: 'webp',
    });
    expect(buildRequest(setSize(p, { width: 300, height: 200 }), '/o.gif', 'gif')).toMatchObject({ width: 300, height: 200 });
  });

  it.each([
    ['a/b:c', 'gif', 'a_b_c.gif'],
    ['', 'gif', '새 GIF.gif'],
    ['   ', 'webp', '새 GIF.webp'],
    ['x*y?"<>|z', 'gif', 'x_y_____z.gif'],
    ['  back\\slash ', 'webp', 'back\\slash.webp'],
  ] as const)('the title %j offers %s', (title, format, name) => {
    expect(defaultFileName(title, format)).toBe(name);
  });

  it.each([
    ['gif', 'gif'],
    ['webp', 'webp'],
    ['still', 'gif'],
    [null, 'gif'],
    ['WEBP', 'gif'],
  ])('a stored format %j starts as %s', (stored, format) => expect(readFormat(stored)).toBe(format));
});

describe('player', () => {
  it.each([
    [25, 'gif', 30],
    [24, 'gif', 20],
    [20, 'gif', 20],
    [1005, 'gif', 1010],
    [25, 'webp', 25],
  ] as const)('%i ms in a %s file plays as %i ms', (ms, format, stored) => {
    expect(storedDelay(ms, format)).toBe(stored);
  });

  it('keeps the file clock over a run: timer lateness is caught up on the next scene, a stall restarts the clock', () => {
    // Timers that each fire 8 ms late still put scene 100 at 100 × 50 ms.
    let due = 0;
    for (let i = 0; i < 100; i++) due = nextDue(due, 50, due + 50 + 8);
    expect(due).toBe(5000);
    expect(nextDue(0, 50, 5000)).toBe(5000);
  });

  it.each([
    [4000, 2000, 1280, 640],
    [640, 480, 640, 480],
    [1, 5000, 1, 1280],
    [1280, 1280, 1280, 1280],
  ])('a %i×%i canvas is drawn on %i×%i', (w, h, sw, sh) => {
    expect(surfaceSize({ width: w, height: h })).toEqual({ width: sw, height: sh });
  });

  it.each([
    ['shown at its own size', { width: 1280, height: 720 }, { width: 1280, height: 720 }, 1, { width: 1280, height: 720 }],
    ['shown at half its size', { width: 1280, height: 720 }, { width: 640, height: 360 }, 1, { width: 640, height: 360 }],
    ['at half its size on a screen of two pixels to one', { width: 1280, height: 720 }, { width: 640, height: 360 }, 2, { width: 1280, height: 720 }],
    ['never more pixels than the surface', { width: 400, height: 300 }, { width: 400, height: 300 }, 2, { width: 400, height: 300 }],
    ['a fractional size rounds', { width: 1280, height: 720 }, { width: 700.4, height: 393.975 }, 1.25, { width: 876, height: 492 }],
    ['not measured yet: the surface', { width: 1280, height: 720 }, { width: 0, height: 0 }, 1, { width: 1280, height: 720 }],
    ['never below a pixel', { width: 1280, height: 4 }, { width: 10, height: 0.03 }, 1, { width: 10, height: 1 }],
  ])('the pixels the player draws: %s', (_, surface, shown, ratio, pixels) => {
    expect(drawnPixels(surface, shown, ratio)).toEqual(pixels);
  });

  it.each([
    // A 2560×1600 photo on a 400×300 GIF fills 400×250 of its 400×300 surface.
    ['a large photo on a small canvas takes the copy that covers it', { width: 2560, height: 1600 }, { width: 400, height: 300 }, 1, 512],
    ['zoomed in twice, a longer copy', { width: 2560, height: 1600 }, { width: 400, height: 300 }, 2, 1024],
    ['zoomed in past the longest copy, the preview', { width: 2560, height: 1600 }, { width: 400, height: 300 }, 3, null],
    ['zoomed out, a shorter copy', { width: 2560, height: 1600 }, { width: 400, height: 300 }, 0.5, 256],
    ['a GIF frame the size of the canvas, as it is', { width: 400, height: 300 }, { width: 400, height: 300 }, 1, null],
    ['a picture not much longer than its copy, as it is', { width: 700, height: 500 }, { width: 400, height: 300 }, 1, null],
    // A 4000×3000 canvas is drawn on a 1280×960 surface.
    ['a large canvas counts in surface pixels', { width: 4000, height: 3000 }, { width: 4000, height: 3000 }, 1, null],
    ['a large canvas, a photo in a corner of it', { width: 4000, height: 3000 }, { width: 4000, height: 3000 }, 0.25, 384],
    ['a scene of unknown size, as it is', { width: 0, height: 0 }, { width: 400, height: 300 }, 1, null],
  ])('the picture the player draws: %s', (_, scene, canvas, scale, side) => {
    expect(playerPictureSide(scene, canvas, surfaceSize(canvas), { scale, x: 0, y: 0 })).toBe(side);
  });

  it.each([
    ['50 ms scenes: a second of them', Array(400).fill(50), 0, 20],
    ['20 ms scenes: no more than the most', Array(1000).fill(20), 0, AHEAD_MAX],
    ['one-second scenes: still the fewest', Array(10).fill(1000), 0, 3],
    ['a long scene after short ones', [100, 100, 100, 5000, 100, 100], 0, 3],
    ['wrapping past the end of the list, up to the first scene due after a second', [100, 100, 100, 100, 2000, 2000, 100, 100], 6, 6],
    ['a project of three scenes: the two others', [20, 20, 20], 1, 2],
    ['one scene: none', [500], 0, 0],
    ['times under the shortest count as the shortest', Array(100).fill(5), 0, AHEAD_MAX],
  ])('scenes fetched ahead: %s', (_, times, index, count) => {
    expect(scenesAhead(times as number[], index as number)).toBe(count);
  });

  it.each([
    ['the middle of 100, 100, 800 lies in the third', [100, 100, 800], 0.5, 2],
    ['the very start is the first', [100, 100, 800], 0, 0],
    ['a running end equal to the point moves on', [100, 100], 0.5, 1],
    ['past every end is the last', [100, 100], 1.7, 1],
    ['left of the track is the first', [100, 100], -1, 0],
    ['nothing without time', [], 0.5, -1],
  ])('scrubbing: %s', (_, times, fraction, index) => {
    expect(scrubIndex(times as number[], fraction as number)).toBe(index);
  });

  it('zooms by 8 % per wheel step, using the sideways amount only when there is no vertical one', () => {
    expect(wheelZoom(1, 0, -100)).toBeCloseTo(1.08);
    expect(wheelZoom(1, 0, 3)).toBeCloseTo(1 / 1.08);
    expect(wheelZoom(1, 40, 0)).toBeCloseTo(1 / 1.08);
    expect(wheelZoom(1, -40, 5)).toBeCloseTo(1 / 1.08);
    expect(wheelZoom(1.5, 0, 0)).toBe(1.5);
  });

  it('moves the picture only after 3 pixels in x or y', () => {
    expect(movedEnough(2, 2)).toBe(false);
    expect(movedEnough(-3, 0)).toBe(true);
    expect(movedEnough(0, 3)).toBe(true);
  });

  it.each([
    ['0.001', 0.001],
    ['1.5', 1.5],
    [' 2 ', 2],
    ['0', null],
    ['-1', null],
    ['', null],
    ['abc', null],
  ])('the typed seconds %j read as %s', (text, value) => expect(secondsInput(text)).toBe(value));
});

describe('strip selection and reordering', () => {
  const ids = ['a', 'b', 'c', 'd', 'e', 'f'];
  const click = (sel: Selection, i: number, shift = false, toggle = false) => clickSelect(sel, ids, i, { shift, toggle });
  const picked = (sel: Selection) => ids.filter((id) => sel.ids.has(id));

  it('Shift adds a range from the anchor, which stays put', () => {
    let sel = click(NO_SELECTION, 1);
    sel = click(sel, 4, true);
    expect(picked(sel)).toEqual(['b', 'c', 'd', 'e']);
    sel = click(sel, 0, true);
    expect(picked(sel)).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(sel.anchor).toBe(1);
  });

  it('Ctrl toggles one card and moves the anchor; a plain click selects one', () => {
    let sel = click(NO_SELECTION, 1);
    sel = click(sel, 3, false, true);
    expect(picked(sel)).toEqual(['b', 'd']);
    sel = click(sel, 1, false, true);
    expect(picked(sel)).toEqual(['d']);
    expect(sel.anchor).toBe(1);
    expect(picked(click(sel, 5))).toEqual(['f']);
    expect(picked(click(NO_SELECTION, 2, true))).toEqual(['c']);
  });

  it('buttons act on the whole selection only from a selected card of several', () => {
    const sel: Selection = { ids: new Set(['a', 'b', 'c']), anchor: 0 };
    expect(buttonTargets(sel, 'b').sort()).toEqual(['a', 'b', 'c']);
    expect(buttonTargets(sel, 'e')).toEqual(['e']);
    expect(buttonTargets({ ids: new Set(['a']), anchor: 0 }, 'a')).toEqual(['a']);
  });

  it('drops the first of four cards between the third and the fourth as third', () => {
    const middles = [64, 200, 336, 472];
    expect(dropSlot(middles, 400)).toBe(3);
    expect(dropTarget(0, 3)).toBe(2);
    expect(dropSlot(middles, 10)).toBe(0);
    expect(dropSlot(middles, 900)).toBe(4);
    expect(dropTarget(3, 0)).toBe(0);
    expect(dropTarget(3, 4)).toBe(3);
  });
});

describe('the cards a long strip puts on the page', () => {
  // A row 680 pixels wide spans 6 cards in view (5 whole, one cut) and 4 more either side.
  it.each([
    { count: 300, scrollLeft: 0, first: 0, last: 10 },
    { count: 300, scrollLeft: 135, first: 0, last: 10 },
    { count: 300, scrollLeft: 136 * 50 + 70, first: 46, last: 60 },
    { count: 300, scrollLeft: 136 * 296, first: 286, last: 300 },
    { count: 8, scrollLeft: 0, first: 0, last: 8 },
    // Scrolled further than a shrunk strip reaches: its last cards, not none.
    { count: 20, scrollLeft: 136 * 100, first: 6, last: 20 },
  ])('$count cards scrolled $scrollLeft px: cards $first to $last', ({ count, scrollLeft, first, last }) => {
    const shown = stripWindow(count, stripView(scrollLeft, 680));
    expect([shown.first, shown.last]).toEqual([first, last]);
    // The room either side and the cards rendered add up to the whole row, gaps included.
    const rendered = (last - first) * CARD_STRIDE_PX - 8;
    const gaps = (shown.before > 0 ? 8 : 0) + (shown.after > 0 ? 8 : 0);
    expect(shown.before + rendered + gaps + shown.after).toBe(count * CARD_STRIDE_PX - 8);
  });

  it('assumes a wide row until it has been measured', () => {
    expect(stripWindow(300, stripView(0, 0)).last).toBe(20);
  });
});

describe('the strip following the player', () => {
  // Cards are 128 pixels wide, 136 apart; the row shows 680 pixels.
  it.each([
    ['a card in view stays put', 2, 0, null],
    ['a card past the right edge comes in at the right', 10, 0, 10 * 136 + 128 - 680],
    ['a card half out on the right comes in wholly', 5, 100, 5 * 136 + 128 - 680],
    ['a card left of the view comes in at the left', 3, 1000, 3 * 136],
    ['the first card after the end wraps the strip back', 0, 5000, 0],
  ] as [string, number, number, number | null][])('%s', (_, index, scrollLeft, to) => {
    expect(scrollToShow(index, scrollLeft, 680)).toBe(to);
  });
});
