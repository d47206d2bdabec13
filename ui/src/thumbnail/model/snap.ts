import type { CropRect } from './crop';

/** Screen pixels within which an edge or the centre catches. */
export const SNAP_SCREEN_PX = 13;

function snapAxis(pos: number, size: number, whole: number, t: number): number {
  if (Math.abs(pos + size / 2 - whole / 2) < t) return whole / 2 - size / 2;
  if (Math.abs(pos) < t) return 0;
  if (Math.abs(pos + size - whole) < t) return whole - size;
  return pos;
}

/** Centre first, then the near edge, then the far edge, per axis; the size never changes. */
export function snapCrop(crop: CropRect, W: number, H: number, scale: number, enabled: boolean): CropRect {
  if (!enabled) return crop;
  const t = SNAP_SCREEN_PX / scale;
  return { ...crop, x: snapAxis(crop.x, crop.w, W, t), y: snapAxis(crop.y, crop.h, H, t) };
}
