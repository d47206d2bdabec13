// The animation project and its operations. Every operation returns a new project and
// leaves the one it was given alone, so earlier projects serve as undo snapshots.

import { baseName, stemName } from '../../bridge/paths';
import type { AnimationSource } from '../../bridge/types';
import {
  AUTO_MAX_SIDE,
  DEFAULT_PLACEMENT,
  MIN_DELAY_MS,
  type ScenePlacement,
  type Size,
} from './constants';
import { nextId } from './ids';
import { clampPlacement } from './placement';

export interface ProjectSource {
  id: string;
  path: string;
  name: string;
  kind: 'gif' | 'photo';
  count: number;
  thumb: string;
  /** Why the file, or a picture made from it, cannot be opened since the last start. */
  error?: string;
}

export interface ProjectScene {
  id: string;
  /** The full picture the build reads. */
  src: string;
  /** The preview shown on screen. */
  thumb: string;
  baseMs: number;
  width: number;
  height: number;
  /** Id of the source that made it. */
  origin: string;
}

export interface AnimationProject {
  title: string;
  sources: readonly ProjectSource[];
  scenes: readonly ProjectScene[];
  excluded: ReadonlySet<string>;
  delays: ReadonlyMap<string, number>;
  /** 0 in either side means automatic. */
  size: Size;
  allowOutside: boolean;
  places: ReadonlyMap<string, ScenePlacement>;
}

export function newProject(): AnimationProject {
  return {
    title: '',
    sources: [],
    scenes: [],
    excluded: new Set(),
    delays: new Map(),
    size: { width: 0, height: 0 },
    allowOutside: false,
    places: new Map(),
  };
}

export function withDefaultTitle(p: AnimationProject): AnimationProject {
  if (p.title !== '' || p.sources.length === 0) return p;
  return { ...p, title: stemName(p.sources[0].path) };
}

export function addPhotoScenes(p: AnimationProject, loaded: AnimationSource): AnimationProject {
  const sources: ProjectSource[] = [];
  const scenes: ProjectScene[] = [];
  for (const frame of loaded.frames) {
    const path = frame.srcPath ?? '';
    const source: ProjectSource = { id: nextId('f'), path, name: baseName(path), kind: 'photo', count: 1, thumb: frame.thumbPath };
    sources.push(source);
    scenes.push({
      id: nextId('s'),
      src: path,
      thumb: frame.thumbPath,
      baseMs: frame.delayMs,
      width: frame.width,
      height: frame.height,
      origin: source.id,
    });
  }
  return withDefaultTitle({ ...p, sources: [...p.sources, ...sources], scenes: [...p.scenes, ...scenes] });
}

export function addGifScenes(p: AnimationProject, loaded: AnimationSource): AnimationProject {
  const source: ProjectSource = {
    id: nextId('f'),
    path: loaded.path,
    name: baseName(loaded.path),
    kind: 'gif',
    count: loaded.frames.length,
    thumb: loaded.frames[0]?.thumbPath ?? '',
  };
  const scenes = loaded.frames.map(
    (frame): ProjectScene => ({
      id: nextId('s'),
      src: frame.srcPath || frame.thumbPath,
      thumb: frame.thumbPath,
      baseMs: frame.delayMs,
      width: frame.width,
      height: frame.height,
      origin: source.id,
    }),
  );
  return withDefaultTitle({ ...p, sources: [...p.sources, source], scenes: [...p.scenes, ...scenes] });
}

export function removeSource(p: AnimationProject, sourceId: string): AnimationProject {
  return {
    ...p,
    sources: p.sources.filter((s) => s.id !== sourceId),
    scenes: p.scenes.filter((s) => s.origin !== sourceId),
  };
}

export function sceneDelay(p: AnimationProject, scene: ProjectScene): number {
  return Math.max(p.delays.get(scene.id) ?? scene.baseMs, MIN_DELAY_MS);
}

export function keptScenes(p: AnimationProject): ProjectScene[] {
  return p.scenes.filter((s) => !p.excluded.has(s.id));
}

/** The display time every kept scene shares, or null when they differ or none is kept. */
export function commonDelay(p: AnimationProject): number | null {
  const kept = keptScenes(p);
  if (kept.length === 0) return null;
  const first = sceneDelay(p, kept[0]);
  return kept.every((s) => sceneDelay(p, s) === first) ? first : null;
}

export function setAllDelays(p: AnimationProject, ms: number): AnimationProject {
  return { ...p, delays: new Map(p.scenes.map((s) => [s.id, ms])) };
}

export function setDelays(p: AnimationProject, ids: readonly string[], ms: number): AnimationProject {
  const delays = new Map(p.delays);
  for (const id of ids) delays.set(id, ms);
  return { ...p, delays };
}

export function resetDelays(p: AnimationProject): AnimationProject {
  return { ...p, delays: new Map() };
}

export function setExcluded(p: AnimationProject, ids: readonly string[], out: boolean): AnimationProject {
  const excluded = new Set(p.excluded);
  for (const id of ids) {
    if (out) excluded.add(id);
    else excluded.delete(id);
  }
  return { ...p, excluded };
}

/** The 2nd, 4th, … scene of the whole list, for halving the scene count. */
export function everySecondScene(p: AnimationProject): string[] {
  return p.scenes.filter((_, i) => i % 2 === 1).map((s) => s.id);
}

export function moveScene(p: AnimationProject, from: number, to: number): AnimationProject {
  if (from === to || from < 0 || from >= p.scenes.length) return p;
  const scenes = p.scenes.slice();
  const [moved] = scenes.splice(from, 1);
  scenes.splice(Math.min(Math.max(to, 0), scenes.length), 0, moved);
  return { ...p, scenes };
}

export function scenePlacement(p: AnimationProject, sceneId: string): ScenePlacement {
  return p.places.get(sceneId) ?? DEFAULT_PLACEMENT;
}

export function setPlacement(p: AnimationProject, sceneId: string, placement: ScenePlacement): AnimationProject {
  const places = new Map(p.places);
  places.set(sceneId, clampPlacement(placement));
  return { ...p, places };
}

export function clearPlacements(p: AnimationProject): AnimationProject {
  return { ...p, places: new Map() };
}

export function setAllowOutside(p: AnimationProject, on: boolean): AnimationProject {
  // Turning it off brings every scene back inside the canvas.
  return { ...(on ? p : clearPlacements(p)), allowOutside: on };
}

export function setSize(p: AnimationProject, size: Size): AnimationProject {
  return { ...p, size };
}

export function firstSceneSize(p: AnimationProject): Size {
  const first = p.scenes[0];
  if (!first) return { width: 1, height: 1 };
  return { width: Math.max(first.width, 1), height: Math.max(first.height, 1) };
}

export function autoSize(p: AnimationProject): Size {
  const size = firstSceneSize(p);
  const longer = Math.max(size.width, size.height);
  if (longer <= AUTO_MAX_SIDE) return size;
  const f = AUTO_MAX_SIDE / longer;
  return {
    width: Math.max(1, Math.round(size.width * f)),
    height: Math.max(1, Math.round(size.height * f)),
  };
}

export function isAutoSize(p: AnimationProject): boolean {
  return !(p.size.width > 0 && p.size.height > 0);
}

export function effectiveSize(p: AnimationProject): Size {
  return isAutoSize(p) ? autoSize(p) : p.size;
}
