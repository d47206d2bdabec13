import { describe, expect, it } from 'vitest';
import type { AnimationSource } from '../../bridge/types';
import { DEFAULT_PLACEMENT } from './constants';
import { nextId } from './ids';
import {
  addGifScenes,
  addPhotoScenes,
  autoSize,
  clearPlacements,
  commonDelay,
  effectiveSize,
  everySecondScene,
  firstSceneSize,
  keptScenes,
  moveScene,
  newProject,
  removeSource,
  sceneDelay,
  scenePlacement,
  setAllDelays,
  setAllowOutside,
  setDelays,
  setExcluded,
  setPlacement,
  setSize,
  withDefaultTitle,
  type AnimationProject,
} from './project';

function gif(path: string, delays: number[], width = 40, height = 30): AnimationSource {
  return {
    path,
    width,
    height,
    totalMs: delays.reduce((a, b) => a + b, 0),
    frames: delays.map((delayMs, index) => ({
      index,
      delayMs,
      thumbPath: `/cache/${path}/frame_${index}.png`,
      srcPath: `/cache/${path}/frame_${index}.png`,
      width,
      height,
    })),
  };
}

function photos(...sizes: [string, number, number][]): AnimationSource {
  return {
    path: sizes[0][0],
    width: Math.max(...sizes.map((s) => s[1])),
    height: Math.max(...sizes.map((s) => s[2])),
    totalMs: sizes.length * 1000,
    frames: sizes.map(([srcPath, width, height], index) => ({
      index,
      delayMs: 1000,
      thumbPath: `/cache/${index}/preview.jpg`,
      srcPath,
      width,
      height,
    })),
  };
}

/** A project of GIF scenes with these own delays. */
function withDelays(...delays: number[]): AnimationProject {
  return addGifScenes(newProject(), gif('/in/a.gif', delays));
}

const order = (p: AnimationProject, start: AnimationProject) => p.scenes.map((s) => start.scenes.indexOf(s));

describe('ids', () => {
  it('share one rising counter between prefixes', () => {
    const a = nextId('f');
    const b = nextId('s');
    const n = Number(a.slice(1));
    expect(a).toMatch(/^f\d+$/);
    expect(b).toBe('s' + (n + 1));
  });
});

describe('adding files', () => {
  it('makes one source per photo and one scene each, in order, titled by the first photo', () => {
    const p = addPhotoScenes(newProject(), photos(['/in/사진2.jpg', 400, 300], ['/in/사진10.jpg', 300, 400]));
    expect(p.title).toBe('사진2');
    expect(p.sources.map((s) => [s.name, s.kind, s.count])).toEqual([
      ['사진2.jpg', 'photo', 1],
      ['사진10.jpg', 'photo', 1],
    ]);
    expect(p.scenes.map((s) => [s.src, s.thumb, s.baseMs, s.width, s.height])).toEqual([
      ['/in/사진2.jpg', '/cache/0/preview.jpg', 1000, 400, 300],
      ['/in/사진10.jpg', '/cache/1/preview.jpg', 1000, 300, 400],
    ]);
    expect(p.scenes.map((s) => s.origin)).toEqual(p.sources.map((s) => s.id));
  });

  it('makes one source per GIF with one scene per frame, using the preview when no full picture is given', () => {
    const loaded = gif('/in/b.gif', [100, 200, 300]);
    loaded.frames[1] = { ...loaded.frames[1], srcPath: '' };
    const p = addGifScenes(newProject(), loaded);
    expect(p.sources).toHaveLength(1);
    expect(p.sources[0]).toMatchObject({ kind: 'gif', name: 'b.gif', count: 3, thumb: '/cache//in/b.gif/frame_0.png' });
    expect(p.scenes.map((s) => s.baseMs)).toEqual([100, 200, 300]);
    expect(p.scenes[1].src).toBe(loaded.frames[1].thumbPath);
    expect(p.title).toBe('b');
  });

  it('sets the title once, from the first source, and keeps it when that source goes', () => {
    let p = addGifScenes(newProject(), gif('/in/first.gif', [100]));
    p = addGifScenes(p, gif('/in/second.gif', [100]));
    expect(p.title).toBe('first');
    p = removeSource(p, p.sources[0].id);
    expect(withDefaultTitle(p).title).toBe('first');
    expect(withDefaultTitle({ ...p, title: '' }).title).toBe('second');
    expect(withDefaultTitle(newProject()).title).toBe('');
  });

  it('never changes the project it was given', () => {
    const start = newProject();
    const p = addGifScenes(start, gif('/in/a.gif', [100]));
    expect(start.scenes).toHaveLength(0);
    expect(setExcluded(p, [p.scenes[0].id], true)).not.toBe(p);
    expect(p.excluded.size).toBe(0);
  });
});

describe('removeSource', () => {
  it('takes a GIF with all its scenes and leaves the photos in their order', () => {
    let p = addPhotoScenes(newProject(), photos(['/in/1.jpg', 10, 10]));
    p = addGifScenes(p, gif('/in/a.gif', [100, 100, 100]));
    p = addPhotoScenes(p, photos(['/in/2.jpg', 10, 10], ['/in/3.jpg', 10, 10]));
    p = setDelays(p, [p.scenes[1].id], 500);
    const out = removeSource(p, p.sources[1].id);
    expect(out.scenes.map((s) => s.src)).toEqual(['/in/1.jpg', '/in/2.jpg', '/in/3.jpg']);
    expect(out.sources.map((s) => s.name)).toEqual(['1.jpg', '2.jpg', '3.jpg']);
    expect(out.delays.size).toBe(1);
  });
});

describe('display times', () => {
  it.each([
    ['an own delay of 10 ms plays 20', [10], null, 20],
    ['an override of 5 ms plays 20', [100], 5, 20],
    ['an override wins over the own delay', [100], 700, 700],
    ['the own delay plays without an override', [150], null, 150],
  ])('%s', (_, own, override, expected) => {
    let p = withDelays(...own);
    if (override !== null) p = setDelays(p, [p.scenes[0].id], override);
    expect(sceneDelay(p, p.scenes[0])).toBe(expected);
  });

  it('setAllDelays stores 0 for every scene, kept or not, and each then plays 20 ms', () => {
    let p = withDelays(100, 200);
    p = setExcluded(p, [p.scenes[1].id], true);
    p = setAllDelays(p, 0);
    expect([...p.delays.values()]).toEqual([0, 0]);
    expect(p.scenes.map((s) => sceneDelay(p, s))).toEqual([20, 20]);
  });

  it('commonDelay is none when kept scenes differ, shared after setAllDelays, and ignores left-out scenes', () => {
    const p = withDelays(100, 100, 200);
    expect(commonDelay(p)).toBeNull();
    expect(commonDelay(setAllDelays(p, 300))).toBe(300);
    expect(commonDelay(setExcluded(p, [p.scenes[2].id], true))).toBe(100);
    expect(commonDelay(setExcluded(p, p.scenes.map((s) => s.id), true))).toBeNull();
  });

  it('setAllDelays drops earlier overrides', () => {
    let p = withDelays(100, 100);
    p = setDelays(p, [p.scenes[0].id], 900);
    expect(setAllDelays(p, 300).delays.get(p.scenes[0].id)).toBe(300);
  });
});

describe('exclusion', () => {
  it('keptScenes keeps the playing order without the left-out scenes', () => {
    const p = withDelays(1, 2, 3, 4);
    const out = setExcluded(p, [p.scenes[0].id, p.scenes[2].id], true);
    expect(keptScenes(out).map((s) => s.baseMs)).toEqual([2, 4]);
    expect(keptScenes(setExcluded(out, [p.scenes[0].id], false))).toHaveLength(3);
  });

  it('leaving out every second scene of six leaves out the 2nd, 4th and 6th, and leaves earlier exclusions', () => {
    let p = withDelays(1, 2, 3, 4, 5, 6);
    p = setExcluded(p, [p.scenes[0].id], true);
    const out = setExcluded(p, everySecondScene(p), true);
    expect(p.scenes.map((s) => out.excluded.has(s.id))).toEqual([true, true, false, true, false, true]);
  });
});

describe('moveScene', () => {
  const p = withDelays(1, 2, 3, 4);
  it.each([
    ['scene 0 to index 2', 0, 2, [1, 2, 0, 3]],
    ['scene 0 past the end goes last', 0, 9, [1, 2, 3, 0]],
    ['scene 3 to a negative index goes first', 3, -5, [3, 0, 1, 2]],
    ['the same index changes nothing', 1, 1, [0, 1, 2, 3]],
    ['a from index outside the list changes nothing', 7, 0, [0, 1, 2, 3]],
  ])('%s', (_, from, to, expected) => {
    expect(order(moveScene(p, from, to), p)).toEqual(expected);
  });
});

describe('placement', () => {
  it('clamps what it stores and falls back to the default', () => {
    let p = withDelays(100, 100);
    const [a, b] = p.scenes;
    p = setPlacement(p, a.id, { scale: 20, x: -4, y: 0.3 });
    expect(scenePlacement(p, a.id)).toEqual({ scale: 8, x: -1.5, y: 0.3 });
    expect(scenePlacement(setPlacement(p, a.id, { scale: 0.01, x: 2, y: -2 }), a.id)).toEqual({ scale: 0.2, x: 1.5, y: -1.5 });
    expect(scenePlacement(p, b.id)).toEqual(DEFAULT_PLACEMENT);
    expect(scenePlacement(clearPlacements(p), a.id)).toEqual(DEFAULT_PLACEMENT);
  });

  it('turning allow-outside off brings every scene back to the default fit', () => {
    let p = setAllowOutside(withDelays(100), true);
    p = setPlacement(p, p.scenes[0].id, { scale: 3, x: 0.5, y: 0 });
    expect(setAllowOutside(p, true).places.size).toBe(1);
    const off = setAllowOutside(p, false);
    expect(off.allowOutside).toBe(false);
    expect(off.places.size).toBe(0);
  });
});

describe('canvas size', () => {
  const sized = (w: number, h: number) => addPhotoScenes(newProject(), photos(['/in/p.jpg', w, h], ['/in/q.jpg', 5000, 5000]));
  it.each([
    ['a large first scene is brought down to 1280', 4000, 3000, { width: 1280, height: 960 }],
    ['a first scene within 1280 stays', 1000, 800, { width: 1000, height: 800 }],
    ['a tall first scene', 1000, 5000, { width: 256, height: 1280 }],
    ['a thin first scene keeps at least 1 pixel', 3000, 1, { width: 1280, height: 1 }],
  ])('autoSize: %s', (_, w, h, expected) => {
    expect(autoSize(sized(w, h))).toEqual(expected);
  });

  it('with no scene the automatic size is 1 × 1', () => {
    expect(firstSceneSize(newProject())).toEqual({ width: 1, height: 1 });
    expect(autoSize(newProject())).toEqual({ width: 1, height: 1 });
  });

  it('the first scene counts even when it is left out, and unknown sizes count as 1', () => {
    let p = sized(300, 200);
    p = setExcluded(p, [p.scenes[0].id], true);
    expect(firstSceneSize(p)).toEqual({ width: 300, height: 200 });
    expect(firstSceneSize(addPhotoScenes(newProject(), photos(['/in/x.jpg', 0, 0])))).toEqual({ width: 1, height: 1 });
  });

  it.each([
    ['both sides given', { width: 500, height: 400 }, { width: 500, height: 400 }],
    ['one side 0 means automatic', { width: 500, height: 0 }, { width: 1000, height: 800 }],
    ['both 0 means automatic', { width: 0, height: 0 }, { width: 1000, height: 800 }],
  ])('effectiveSize: %s', (_, size, expected) => {
    expect(effectiveSize(setSize(sized(1000, 800), size))).toEqual(expected);
  });
});
