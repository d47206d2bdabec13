// The arithmetic of zoom insets: selecting a region, moving and resizing its enlarged copy
// inside the editor's bounds, pasting a copy. All rectangles are in source pixels.
import type { CropRect, ZoomPatch } from '../../bridge';
import type { Handle } from './cropDrag';

export const MIN_SELECTION = 8;
export const MIN_INSET_SIDE = 16;
export const PASTE_OFFSET_PX = 24;

/** The editor's bounds: the union of the photo and the shown crop. */
export interface InsetArea {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Point {
  x: number;
  y: number;
}

/** Raised to the lower bound, then lowered to the upper one; the lower bound wins when they cross. */
export function clampLowWins(v: number, lo: number, hi: number): number {
  if (hi < lo) return lo;
  return Math.min(Math.max(v, lo), hi);
}

/**
 * A pointer position to photo coordinates; `box` is the screen position of the content box
 * whose top-left shows `origin`. Clamped to the photo so a selection never leaves it.
 */
export function pointerToPhoto(
  pointer: Point,
  box: Point,
  scale: number,
  origin: Point,
  W: number,
  H: number,
): Point {
  return {
    x: clampLowWins((pointer.x - box.x) / scale + origin.x, 0, W),
    y: clampLowWins((pointer.y - box.y) / scale + origin.y, 0, H),
  };
}

export function bandRect(a: Point, b: Point): CropRect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(a.x - b.x), h: Math.abs(a.y - b.y) };
}

/** The band's size tag, each side rounded. */
export function bandLabel(r: CropRect): string {
  return Math.round(r.w) + ' × ' + Math.round(r.h);
}

/** A new inset at factor 1.0, or null when the band is too small on either side. */
export function insetFromBand(r: CropRect): ZoomPatch | null {
  if (r.w < MIN_SELECTION || r.h < MIN_SELECTION) return null;
  return { src: { ...r }, dest: { ...r } };
}

/** The horizontal factor as the tag shows it, e.g. "2.0배". */
export function factorLabel(z: ZoomPatch): string {
  return (z.dest.w / z.src.w).toFixed(1) + '배';
}

function placeInside(x: number, y: number, w: number, h: number, area: InsetArea): CropRect {
  return { x: clampLowWins(x, area.left, area.right - w), y: clampLowWins(y, area.top, area.bottom - h), w, h };
}

export function moveInset(start: CropRect, dx: number, dy: number, area: InsetArea): CropRect {
  return placeInside(start.x + dx, start.y + dy, start.w, start.h, area);
}

/**
 * Resizes from a handle. Free (Shift) changes only the dragged sides; otherwise the start
 * proportions are kept and corners follow the horizontal travel only.
 */
export function resizeInset(start: CropRect, handle: Handle, dx: number, dy: number, free: boolean, area: InsetArea): CropRect {
  const e = handle.includes('e');
  const w = handle.includes('w');
  const n = handle.includes('n');
  const s = handle.includes('s');
  const cx = start.x + start.w / 2;
  const cy = start.y + start.h / 2;
  const maxW = e ? area.right - start.x : w ? start.x + start.w - area.left : 2 * Math.min(cx - area.left, area.right - cx);
  const maxH = s ? area.bottom - start.y : n ? start.y + start.h - area.top : 2 * Math.min(cy - area.top, area.bottom - cy);

  let width = start.w;
  let height = start.h;
  if (free) {
    if (e || w) width = clampLowWins(start.w + (e ? dx : -dx), MIN_INSET_SIDE, maxW);
    if (n || s) height = clampLowWins(start.h + (s ? dy : -dy), MIN_INSET_SIDE, maxH);
  } else {
    const a = start.w / start.h;
    if (handle === 'n' || handle === 's') {
      height = clampLowWins(start.h + (s ? dy : -dy), MIN_INSET_SIDE, Math.min(maxH, maxW / a));
      width = height * a;
    } else {
      width = clampLowWins(start.w + (e ? dx : -dx), MIN_INSET_SIDE, Math.min(maxW, maxH * a));
      height = width / a;
    }
  }
  const x = e ? start.x : w ? start.x + start.w - width : start.x + (start.w - width) / 2;
  const y = s ? start.y : n ? start.y + start.h - height : start.y + (start.h - height) / 2;
  return placeInside(x, y, width, height, area);
}

/** A pasted copy: same source, placed 24 screen pixels right and down of the copied one. */
export function pastedInset(clip: ZoomPatch, scale: number, area: InsetArea): ZoomPatch {
  const offset = PASTE_OFFSET_PX / (scale === 0 ? 1 : scale);
  return {
    src: { ...clip.src },
    dest: placeInside(clip.dest.x + offset, clip.dest.y + offset, clip.dest.w, clip.dest.h, area),
  };
}

/** The list without one inset; absent (never empty) when none is left. */
export function withoutInset(zooms: readonly ZoomPatch[], index: number): ZoomPatch[] | undefined {
  const next = zooms.filter((_, i) => i !== index);
  return next.length > 0 ? next : undefined;
}

/** Where an inset's box lands in a drawing area whose top-left shows `origin`, at `scale`. */
export function insetBox(dest: CropRect, scale: number, origin: Point): CropRect {
  return { x: (dest.x - origin.x) * scale, y: (dest.y - origin.y) * scale, w: dest.w * scale, h: dest.h * scale };
}

/** Where the whole photo goes inside an inset's box so that `src` fills it. */
export function insetPhotoPlacement(z: ZoomPatch, W: number, H: number, scale: number) {
  const fx = z.dest.w / z.src.w;
  const fy = z.dest.h / z.src.h;
  return { width: W * scale * fx, height: H * scale * fy, left: -z.src.x * scale * fx, top: -z.src.y * scale * fy };
}
