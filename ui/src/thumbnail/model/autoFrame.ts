// Turning the core's product boxes into crops, and carrying one photo's framing to others.
// Geometry in source pixels of the upright photo, never rounded.
import type { CropRect, ProductFraming, ZoomPatch } from '../../bridge';
import { clampCrop } from './crop';
import { shownCrop } from './cropCommands';
import type { CurvePoint } from './curve';
import type { PhotoEntry } from './photoEntry';
import type { RatioGroup } from './ratio';

/** The even margin around the product, as a share of the box's longer side, per side. */
export const DEFAULT_MARGIN_PERCENT = 8;
export const MAX_MARGIN_PERCENT = 50;

/** How a photo's crops came about, as the photo list marks it. */
export type FramingMark = 'auto' | 'missed';

/** The smallest crop of ratio r that holds the box with `margin` of its longer side on every side, centred on it. */
export function frameBox(box: CropRect, r: number, margin: number): CropRect {
  const m = margin * Math.max(box.w, box.h);
  const w = Math.max(box.w + 2 * m, (box.h + 2 * m) * r);
  const h = w / r;
  return { x: box.x + box.w / 2 - w / 2, y: box.y + box.h / 2 - h / 2, w, h };
}

/**
 * The framed crop as the photo allows it. Inside the photo only, a crop too large is first
 * shrunk about the product's centre, then clamped as every crop is.
 */
export function autoCrop(box: CropRect, W: number, H: number, r: number, margin: number, allowOutside: boolean): CropRect {
  const framed = frameBox(box, r, margin);
  if (allowOutside) return clampCrop(framed, W, H, true);
  const w = Math.min(framed.w, W, H * r);
  const h = w / r;
  const cx = box.x + box.w / 2;
  const cy = box.y + box.h / 2;
  return clampCrop({ x: cx - w / 2, y: cy - h / 2, w, h }, W, H, false);
}

export function reachesOutside(crop: CropRect, W: number, H: number): boolean {
  return crop.x < 0 || crop.y < 0 || crop.x + crop.w > W || crop.y + crop.h > H;
}

/** One photo's part of a batch step; a field left out stays as it is, null removes it. */
export interface PhotoChange {
  path: string;
  crops: Record<string, CropRect>;
  framing: FramingMark | null;
  curve?: CurvePoint[] | null;
  zooms?: ZoomPatch[] | null;
  padColor?: string | null;
}

/**
 * Every group of every answered photo framed on its product. A photo without a box (a busy
 * scene, nothing on the backdrop) keeps its crops and is marked as missed. A photo whose
 * framed crop reaches outside is padded with its own backdrop, so that the pad continues
 * it; the others keep the pad colour they had, which no crop of theirs shows.
 */
export function autoFrame(
  photos: readonly PhotoEntry[],
  answers: Readonly<Record<string, ProductFraming>>,
  groups: readonly RatioGroup[],
  marginPercent: number,
  allowOutside: boolean,
): PhotoChange[] {
  const changes: PhotoChange[] = [];
  for (const p of photos) {
    const answer = answers[p.path];
    if (!answer || p.error !== undefined) continue;
    const box = answer.box;
    if (!box) {
      changes.push({ path: p.path, crops: p.crops, framing: 'missed' });
      continue;
    }
    const crops = { ...p.crops };
    for (const g of groups) crops[g.key] = autoCrop(box, p.width, p.height, g.ratio, marginPercent / 100, allowOutside);
    const change: PhotoChange = { path: p.path, crops, framing: 'auto' };
    if (answer.background && groups.some((g) => reachesOutside(crops[g.key], p.width, p.height))) change.padColor = answer.background;
    changes.push(change);
  }
  return changes;
}

/** Where a point of one photo lands in another: about a centre, scaled evenly so ratios hold. */
export interface Mapping {
  fromX: number;
  fromY: number;
  toX: number;
  toY: number;
  scale: number;
}

/**
 * Relative to the product boxes when both photos have one (the target's box fits in the
 * mapped source box), else relative to the photos (the mapped photo fits in the target).
 */
export function mappingBetween(
  from: { width: number; height: number; box: CropRect | null },
  to: { width: number; height: number; box: CropRect | null },
): Mapping {
  if (from.box && to.box && from.box.w > 0 && from.box.h > 0) {
    const a = from.box;
    const b = to.box;
    return { fromX: a.x + a.w / 2, fromY: a.y + a.h / 2, toX: b.x + b.w / 2, toY: b.y + b.h / 2, scale: Math.max(b.w / a.w, b.h / a.h) };
  }
  return {
    fromX: from.width / 2,
    fromY: from.height / 2,
    toX: to.width / 2,
    toY: to.height / 2,
    scale: Math.min(to.width / from.width, to.height / from.height),
  };
}

export function mapRect(m: Mapping, r: CropRect): CropRect {
  const w = r.w * m.scale;
  const h = r.h * m.scale;
  const cx = m.toX + (r.x + r.w / 2 - m.fromX) * m.scale;
  const cy = m.toY + (r.y + r.h / 2 - m.fromY) * m.scale;
  return { x: cx - w / 2, y: cy - h / 2, w, h };
}

export interface ApplyOptions {
  groups: readonly RatioGroup[];
  allowOutside: boolean;
  insets: boolean;
  /** Product boxes known so far, by path; null where a photo has none. */
  boxes: Readonly<Record<string, CropRect | null>>;
}

/** The shown photo's crop per group, its curve, its pad colour and (when asked) its insets, carried to each target. */
export function applyFraming(source: PhotoEntry, targets: readonly PhotoEntry[], o: ApplyOptions): PhotoChange[] {
  const fromBox = o.boxes[source.path] ?? null;
  return targets
    .filter((t) => t.path !== source.path && t.error === undefined && source.error === undefined)
    .map((t) => {
      const m = mappingBetween({ ...source, box: fromBox }, { ...t, box: o.boxes[t.path] ?? null });
      const crops = { ...t.crops };
      for (const g of o.groups) crops[g.key] = clampCrop(mapRect(m, shownCrop(source, g)), t.width, t.height, o.allowOutside);
      const change: PhotoChange = {
        path: t.path,
        crops,
        framing: null,
        curve: source.curve ? source.curve.map((q) => ({ ...q })) : null,
        // A source on the workspace's colour takes the target back to it too.
        padColor: source.padColor ?? null,
      };
      if (o.insets) change.zooms = source.zooms ? source.zooms.map((z) => ({ src: mapRect(m, z.src), dest: mapRect(m, z.dest) })) : null;
      return change;
    });
}
