// The thumbnail workspace's work as it is kept between starts, and the checks that let
// a damaged or hostile record cost only the part that is bad.

import { baseName, type CropRect, type ZoomPatch } from '../../bridge';
import type { CurvePoint } from './curve';
import type { PhotoEntry } from './photoEntry';

export interface ThumbnailSession {
  photos: PhotoEntry[];
  selectedPath: string | null;
  selectedKey: string | null;
  /** Crops that stood before "fit whole photo", by path "|" key. */
  remembered: Record<string, CropRect>;
}

export interface RestoredThumbnail extends ThumbnailSession {
  /** Some of the record could not be used and was left out. */
  damaged: boolean;
}

/** How the notice names the kept photo list. */
export const BAD_PHOTOS = '사진 목록';

/** No picture the core opens is this wide; anything beyond is not a crop of ours. */
const MAX_SIDE = 1 << 20;
const MAX_CURVE_POINTS = 256;

/**
 * What is kept of the workspace. A photo that was read once keeps no error: a file that
 * is gone today may be back at the next start, and is checked again then.
 */
export function thumbnailSession(s: ThumbnailSession): ThumbnailSession {
  return {
    photos: s.photos.map((p) => {
      if (p.error === undefined || p.width === 0) return p;
      const { error: _, ...rest } = p;
      return rest;
    }),
    selectedPath: s.selectedPath,
    selectedKey: s.selectedKey,
    remembered: s.remembered,
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const count = (v: unknown, max: number): v is number => finite(v) && Number.isInteger(v) && v >= 0 && v <= max;

/** A rectangle with a positive size whose every value stays within `limit` of the photo's origin. */
function rect(v: unknown, limit: number): CropRect | null {
  if (!isObject(v)) return null;
  const { x, y, w, h } = v;
  if (!finite(x) || !finite(y) || !finite(w) || !finite(h) || w <= 0 || h <= 0) return null;
  if (Math.abs(x) > limit || Math.abs(y) > limit || w > limit || h > limit) return null;
  return { x, y, w, h };
}

/**
 * Crops may reach outside the photo, up to 2.5 times its longer side wide; a margin on
 * top of that, and anything further is not a crop the editor made.
 */
function limitFor(width: number, height: number): number {
  return 4 * Math.max(width, height, 1);
}

function curve(v: unknown): CurvePoint[] | null {
  if (!Array.isArray(v) || v.length < 2 || v.length > MAX_CURVE_POINTS) return null;
  const points: CurvePoint[] = [];
  for (const p of v) {
    if (!isObject(p) || !finite(p.x) || !finite(p.y) || p.x < 0 || p.x > 255 || p.y < 0 || p.y > 255) return null;
    points.push({ x: p.x, y: p.y });
  }
  return points;
}

function zooms(v: unknown, limit: number): ZoomPatch[] | null {
  if (!Array.isArray(v)) return null;
  const patches: ZoomPatch[] = [];
  for (const z of v) {
    const src = isObject(z) ? rect(z.src, limit) : null;
    const dest = isObject(z) ? rect(z.dest, limit) : null;
    if (!src || !dest) return null;
    patches.push({ src, dest });
  }
  return patches;
}

/** One kept photo, or null when the record cannot be one; `bad` hears of every part left out. */
function photo(v: unknown, missing: (path: string) => string | undefined, bad: () => void): PhotoEntry | null {
  if (!isObject(v) || typeof v.path !== 'string' || v.path === '') return null;
  const width = count(v.width, MAX_SIDE) ? v.width : 0;
  const height = count(v.height, MAX_SIDE) ? v.height : 0;
  if (width !== v.width || height !== v.height) bad();
  const entry: PhotoEntry = {
    path: v.path,
    name: typeof v.name === 'string' ? v.name : baseName(v.path),
    width,
    height,
    fileSize: count(v.fileSize, Number.MAX_SAFE_INTEGER) ? v.fileSize : 0,
    animated: v.animated === true,
    frameCount: count(v.frameCount, Number.MAX_SAFE_INTEGER) ? v.frameCount : 1,
    crops: {},
  };
  if (typeof v.stillPath === 'string') entry.stillPath = v.stillPath;
  const limit = limitFor(width, height);
  if (isObject(v.crops)) {
    for (const [key, value] of Object.entries(v.crops)) {
      const crop = rect(value, limit);
      if (crop) entry.crops[key] = crop;
      else bad();
    }
  } else if (v.crops !== undefined) bad();
  if (v.curve !== undefined) {
    const points = curve(v.curve);
    if (points) entry.curve = points;
    else bad();
  }
  if (v.zooms !== undefined) {
    const patches = zooms(v.zooms, limit);
    if (patches && patches.length > 0) entry.zooms = patches;
    else if (!patches) bad();
  }
  if (v.framing === 'auto' || v.framing === 'missed') entry.framing = v.framing;
  if (v.padColor !== undefined) {
    // Goes to the core as it is, which takes nothing but "#rrggbb".
    if (typeof v.padColor === 'string' && /^#[0-9a-fA-F]{6}$/.test(v.padColor)) entry.padColor = v.padColor;
    else bad();
  }
  // A photo that could not be read keeps the core's reason; one that was read and is
  // gone now says why it cannot be used.
  const gone = missing(entry.path);
  if (typeof v.error === 'string') entry.error = v.error;
  else if (width === 0 || height === 0) entry.error = gone ?? '읽기 실패';
  else if (gone !== undefined) entry.error = gone;
  return entry;
}

/** The kept work, checked: what is bad starts afresh, the rest comes back as it was. */
export function restoreThumbnail(value: unknown, missing: (path: string) => string | undefined): RestoredThumbnail {
  const restored: RestoredThumbnail = { photos: [], selectedPath: null, selectedKey: null, remembered: {}, damaged: false };
  if (value === null || value === undefined) return restored;
  const bad = () => {
    restored.damaged = true;
  };
  if (!isObject(value)) {
    bad();
    return restored;
  }
  if (value.photos !== undefined && !Array.isArray(value.photos)) bad();
  const known = new Map<string, PhotoEntry>();
  for (const v of Array.isArray(value.photos) ? value.photos : []) {
    const entry = photo(v, missing, bad);
    if (!entry || known.has(entry.path)) {
      bad();
      continue;
    }
    known.set(entry.path, entry);
    restored.photos.push(entry);
  }
  if (typeof value.selectedPath === 'string' && known.has(value.selectedPath)) restored.selectedPath = value.selectedPath;
  if (typeof value.selectedKey === 'string') restored.selectedKey = value.selectedKey;
  if (isObject(value.remembered)) {
    for (const [key, crop] of Object.entries(value.remembered)) {
      const owner = known.get(key.slice(0, key.lastIndexOf('|')));
      const r = owner ? rect(crop, limitFor(owner.width, owner.height)) : null;
      if (r) restored.remembered[key] = r;
      else bad();
    }
  }
  return restored;
}
