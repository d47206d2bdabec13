// The animation project as it is kept between starts, and the checks that let a damaged
// or hostile record cost only the part that is bad.

import { baseName } from '../../bridge/paths';
import type { ScenePlacement } from './constants';
import { reserveIds } from './ids';
import { clampPlacement } from './placement';
import { newProject, type AnimationProject, type ProjectScene, type ProjectSource } from './project';

/** The project with its sets and maps as JSON lists and objects. */
export interface AnimationSession {
  project: {
    title: string;
    sources: ProjectSource[];
    scenes: ProjectScene[];
    excluded: string[];
    delays: Record<string, number>;
    size: { width: number; height: number };
    allowOutside: boolean;
    places: Record<string, ScenePlacement>;
  };
}

export interface RestoredProject {
  project: AnimationProject;
  /** Some of the record could not be used and was left out. */
  damaged: boolean;
}

/** How the notice names the kept animation project. */
export const BAD_PROJECT = 'GIF 편집 작업';

/** Far beyond any picture or canvas of ours; a larger stored size is not one we wrote. */
const MAX_SIDE = 1 << 16;
const MAX_DELAY_MS = 24 * 60 * 60 * 1000;

export function animationSession(p: AnimationProject): AnimationSession {
  return {
    project: {
      title: p.title,
      // A source that was gone at the last start is checked again at the next.
      sources: p.sources.map(({ error: _, ...source }) => source),
      scenes: [...p.scenes],
      excluded: [...p.excluded],
      delays: Object.fromEntries(p.delays),
      size: { ...p.size },
      allowOutside: p.allowOutside,
      places: Object.fromEntries(p.places),
    },
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): v is string => typeof v === 'string';
const whole = (v: unknown, min: number, max: number): v is number =>
  typeof v === 'number' && Number.isInteger(v) && v >= min && v <= max;
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function source(v: unknown): ProjectSource | null {
  if (!isObject(v) || !text(v.id) || v.id === '' || !text(v.path) || (v.kind !== 'gif' && v.kind !== 'photo')) return null;
  return {
    id: v.id,
    path: v.path,
    name: text(v.name) ? v.name : baseName(v.path),
    kind: v.kind,
    count: whole(v.count, 0, Number.MAX_SAFE_INTEGER) ? v.count : 0,
    thumb: text(v.thumb) ? v.thumb : '',
  };
}

function scene(v: unknown, origins: ReadonlySet<string>): ProjectScene | null {
  if (!isObject(v) || !text(v.id) || v.id === '' || !text(v.src) || !text(v.origin) || !origins.has(v.origin)) return null;
  if (!whole(v.width, 1, MAX_SIDE) || !whole(v.height, 1, MAX_SIDE) || !finite(v.baseMs) || v.baseMs < 0) return null;
  return {
    id: v.id,
    src: v.src,
    thumb: text(v.thumb) ? v.thumb : v.src,
    baseMs: Math.min(v.baseMs, MAX_DELAY_MS),
    width: v.width,
    height: v.height,
    origin: v.origin,
  };
}

/** The kept project, checked: what is bad starts afresh, the rest comes back as it was. */
export function restoreProject(value: unknown, missing: (path: string) => string | undefined): RestoredProject {
  const restored: RestoredProject = { project: newProject(), damaged: false };
  if (value === null || value === undefined || (isObject(value) && value.project === undefined)) return restored;
  const bad = () => {
    restored.damaged = true;
  };
  const p = isObject(value) ? value.project : undefined;
  if (!isObject(p)) {
    bad();
    return restored;
  }
  const list = (v: unknown) => {
    if (v !== undefined && !Array.isArray(v)) bad();
    return Array.isArray(v) ? v : [];
  };
  const sources: ProjectSource[] = [];
  for (const v of list(p.sources)) {
    const s = source(v);
    if (s && !sources.some((k) => k.id === s.id)) sources.push(s);
    else bad();
  }
  const origins = new Set(sources.map((s) => s.id));
  const scenes: ProjectScene[] = [];
  const sceneIds = new Set<string>();
  for (const v of list(p.scenes)) {
    const s = scene(v, origins);
    if (s && !sceneIds.has(s.id)) {
      sceneIds.add(s.id);
      scenes.push(s);
    } else bad();
  }
  // A source whose file, or a picture of one of its scenes, is gone says why.
  const failed = sources.map((s) => {
    const why = missing(s.path) ?? scenes.filter((c) => c.origin === s.id).map((c) => missing(c.src)).find((w) => w !== undefined);
    return why === undefined ? s : { ...s, error: why };
  });
  const excluded = new Set<string>();
  for (const id of list(p.excluded)) {
    if (text(id) && sceneIds.has(id)) excluded.add(id);
    else bad();
  }
  const delays = new Map<string, number>();
  for (const [id, ms] of Object.entries(isObject(p.delays) ? p.delays : {})) {
    if (sceneIds.has(id) && finite(ms) && ms >= 0 && ms <= MAX_DELAY_MS) delays.set(id, ms);
    else bad();
  }
  const places = new Map<string, ScenePlacement>();
  for (const [id, v] of Object.entries(isObject(p.places) ? p.places : {})) {
    if (sceneIds.has(id) && isObject(v) && finite(v.scale) && finite(v.x) && finite(v.y)) places.set(id, clampPlacement({ scale: v.scale, x: v.x, y: v.y }));
    else bad();
  }
  const size = isObject(p.size) ? p.size : {};
  const side = (v: unknown) => (whole(v, 0, MAX_SIDE) ? v : (v !== undefined && bad(), 0));
  reserveIds([...sources.map((s) => s.id), ...scenes.map((s) => s.id)]);
  restored.project = {
    title: text(p.title) ? p.title : '',
    sources: failed,
    scenes,
    excluded,
    delays,
    size: { width: side(size.width), height: side(size.height) },
    allowOutside: p.allowOutside === true,
    places,
  };
  return restored;
}
