import { MIN_CROP_WIDTH, type CropRect } from './crop';

export type Handle = 'nw' | 'n' | 'ne' | 'e' | 'se' | 's' | 'sw' | 'w';

export const HANDLES: readonly Handle[] = ['nw', 'ne', 'sw', 'se', 'n', 's', 'w', 'e'];

/**
 * The crop proposed by a drag of (dx, dy) source pixels from `start`: a move when no
 * handle is held, else a resize at ratio r. Corner handles follow only the horizontal
 * travel; the edge opposite the handle stays where it was.
 */
export function dragCrop(start: CropRect, handle: Handle | null, dx: number, dy: number, r: number): CropRect {
  if (!handle) return { ...start, x: start.x + dx, y: start.y + dy };
  const w =
    handle === 'n' || handle === 's'
      ? Math.max(MIN_CROP_WIDTH, (start.h + dy * (handle === 's' ? 1 : -1)) * r)
      : Math.max(MIN_CROP_WIDTH, start.w + dx * (handle.includes('e') ? 1 : -1));
  const h = w / r;
  const x = handle.includes('e') ? start.x : handle.includes('w') ? start.x + start.w - w : start.x + (start.w - w) / 2;
  const y = handle.includes('s') ? start.y : handle.includes('n') ? start.y + start.h - h : start.y + (start.h - h) / 2;
  return { x, y, w, h };
}
