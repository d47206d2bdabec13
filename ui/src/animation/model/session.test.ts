import { describe, expect, it } from 'vitest';
import { nextId } from './ids';
import { addGifScenes, addPhotoScenes, moveScene, newProject, setAllDelays, setPlacement } from './project';
import { animationSession, restoreProject } from './session';

const none = () => undefined;

function framedProject() {
  let p = addGifScenes(newProject(), {
    path: '/g/봄.gif',
    width: 40,
    height: 30,
    totalMs: 300,
    frames: [0, 1, 2].map((index) => ({ index, delayMs: 100, thumbPath: `/c/t${index}.jpg`, srcPath: `/c/f${index}.png`, width: 40, height: 30 })),
  });
  p = addPhotoScenes(p, { path: '/p/a.jpg', width: 80, height: 60, totalMs: 1000, frames: [{ index: 0, delayMs: 1000, thumbPath: '/c/a.jpg', srcPath: '/p/a.jpg', width: 80, height: 60 }] });
  p = moveScene(setAllDelays(p, 300), 3, 0);
  p = setPlacement(p, p.scenes[1].id, { scale: 2, x: 0.25, y: -0.1 });
  return { ...p, excluded: new Set([p.scenes[2].id]), size: { width: 600, height: 0 }, allowOutside: true, title: '봄 신상' };
}

const throughDisk = (value: unknown) => JSON.parse(JSON.stringify(value)) as unknown;

describe('the kept animation project', () => {
  it('comes back at the next start exactly as it was', () => {
    const project = framedProject();
    expect(restoreProject(throughDisk(animationSession(project)), none)).toEqual({ project, damaged: false });
  });

  it('never hands out an id the restored project uses', () => {
    const kept = throughDisk({ project: { ...animationSession(framedProject()).project, sources: [{ id: 'f900', path: '/p/a.jpg', name: 'a.jpg', kind: 'photo', count: 0, thumb: '' }], scenes: [] } });
    restoreProject(kept, none);
    expect(Number(nextId('s').slice(1))).toBeGreaterThan(900);
  });

  it('a file gone since marks its source with the reason and drops nothing', () => {
    const project = framedProject();
    const reason = '파일 읽기 실패: No such file or directory';
    const restored = restoreProject(throughDisk(animationSession(project)), (p) => (p === '/c/f1.png' ? reason : undefined));
    expect(restored.project.scenes).toEqual(project.scenes);
    expect(restored.project.sources.map((s) => s.error)).toEqual([reason, undefined]);
    // The next start checks again.
    expect(animationSession(restored.project).project.sources.every((s) => !('error' in s))).toBe(true);
  });

  it.each([
    ['a scene from no source', (p: Record<string, any>) => ({ ...p, scenes: [...p.scenes, { ...p.scenes[0], id: 's999', origin: 'nobody' }] })],
    ['a scene of 2^31 pixels', (p: Record<string, any>) => ({ ...p, scenes: [...p.scenes, { ...p.scenes[0], id: 's999', width: 2 ** 31 }] })],
    ['a delay that is text', (p: Record<string, any>) => ({ ...p, delays: { ...p.delays, [p.scenes[0].id]: 'long' } })],
    ['a placement of NaN', (p: Record<string, any>) => ({ ...p, places: { [p.scenes[0].id]: { scale: null, x: 0, y: 0 } } })],
    ['a canvas of 2^31', (p: Record<string, any>) => ({ ...p, size: { width: 2 ** 31, height: 0 } })],
    ['an exclusion of an unknown scene', (p: Record<string, any>) => ({ ...p, excluded: [...p.excluded, 'ghost'] })],
    ['sources that are an object', (p: Record<string, any>) => ({ ...p, sources: {} })],
  ])('%s is left out, the rest kept, and reported', (_, spoil) => {
    const kept = throughDisk(animationSession(framedProject())) as { project: Record<string, unknown> };
    const restored = restoreProject({ project: spoil(kept.project) }, none);
    expect(restored.damaged).toBe(true);
    expect(restored.project.title).toBe('봄 신상');
    expect(restored.project.size.width === 600 || restored.project.size.width === 0).toBe(true);
  });

  it('a placement beyond the limits is brought within them', () => {
    const kept = throughDisk(animationSession(framedProject())) as { project: Record<string, any> };
    const id = kept.project.scenes[0].id;
    kept.project.places = { [id]: { scale: 50, x: -9, y: 0 } };
    expect(restoreProject(kept, none).project.places.get(id)).toEqual({ scale: 8, x: -1.5, y: 0 });
  });
});
