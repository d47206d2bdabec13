// Crop arithmetic in source pixels of the upright photo; nothing here rounds.
import type { CropRect } from '../../bridge';

export type { CropRect };

export const MIN_CROP_WIDTH = 40;

function centred(W: number, H: number, w: number, r: number): CropRect {
  const h = w / r;
  return { x: (W - w) / 2, y: (H - h) / 2, w, h };
}

/** The largest crop of ratio r inside the photo, centred: what a group without a crop shows. */
export function fitCrop(W: number, H: number, r: number): CropRect {
  return centred(W, H, Math.min(W, H * r), r);
}

/** The smallest crop of ratio r holding the whole photo, centred. */
export function coverCrop(W: number, H: number, r: number): CropRect {
  return centred(W, H, Math.max(W, H * r), r);
}

/** Lower bound first, then the upper bound wins. */
export function clampRange(v: number, lo: number, hi: number): number {
  return Math.min(Math.max(v, lo), hi);
}

/**
 * Keeps the crop's ratio. Inside the photo it is clamped by its top-left corner; with
 * allowOutside it must still overlap the photo by a quarter of its own size.
 */
export function clampCrop(crop: CropRect, W: number, H: number, allowOutside = false): CropRect {
  const q = crop.w / crop.h;
  if (!allowOutside) {
    const w = clampRange(crop.w, MIN_CROP_WIDTH, Math.min(W, H * q));
    const h = w / q;
    return { x: clampRange(crop.x, 0, W - w), y: clampRange(crop.y, 0, H - h), w, h };
  }
  const w = clampRange(crop.w, MIN_CROP_WIDTH, 2.5 * Math.max(W, H));
  const h = w / q;
  return { x: clampRange(crop.x, -0.75 * w, W - 0.25 * w), y: clampRange(crop.y, -0.75 * h, H - 0.25 * h), w, h };
}

export interface Placement {
  width: number;
  height: number;
  left: number;
  top: number;
}

/** Where the whole photo goes in a box of boxWidth that shows exactly the crop. */
export function previewPlacement(crop: CropRect, W: number, H: number, boxWidth: number): Placement {
  const s = boxWidth / crop.w;
  return { width: W * s, height: H * s, left: -crop.x * s, top: -crop.y * s };
}
