// Per-photo undo: snapshots of a photo's crops and insets, oldest first, no redo.
import type { CropRect, ZoomPatch } from '../../bridge';

export const HISTORY_LIMIT = 100;

export interface EditSnapshot {
  crops: Record<string, CropRect>;
  zooms?: ZoomPatch[];
}

export type EditHistory = Readonly<Record<string, readonly EditSnapshot[]>>;

function copyRect(r: CropRect): CropRect {
  return { x: r.x, y: r.y, w: r.w, h: r.h };
}

export function snapshotOf(photo: { crops: Record<string, CropRect>; zooms?: ZoomPatch[] }): EditSnapshot {
  const crops = Object.fromEntries(Object.entries(photo.crops).map(([k, r]) => [k, copyRect(r)]));
  return photo.zooms ? { crops, zooms: photo.zooms.map((z) => ({ src: copyRect(z.src), dest: copyRect(z.dest) })) } : { crops };
}

export function pushEditSnapshot(
  history: EditHistory,
  photo: { path: string; crops: Record<string, CropRect>; zooms?: ZoomPatch[] },
): EditHistory {
  const list = [...(history[photo.path] ?? []), snapshotOf(photo)];
  return { ...history, [photo.path]: list.length > HISTORY_LIMIT ? list.slice(list.length - HISTORY_LIMIT) : list };
}

/** The newest snapshot of the photo and the history without it, or null when there is none. */
export function undoEdit(history: EditHistory, path: string): { history: EditHistory; snapshot: EditSnapshot } | null {
  const list = history[path];
  if (!list || list.length === 0) return null;
  return { history: { ...history, [path]: list.slice(0, -1) }, snapshot: list[list.length - 1] };
}
