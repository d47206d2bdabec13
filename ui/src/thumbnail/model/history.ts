// Per-photo undo: snapshots of a photo's crops and insets, oldest first, no redo. A step
// that changed many photos at once leaves one snapshot in each, under one batch number,
// and is undone as a whole.
import type { CropRect, ZoomPatch } from '../../bridge';
import type { FramingMark } from './autoFrame';
import type { CurvePoint } from './curve';

export const HISTORY_LIMIT = 100;

export interface EditSnapshot {
  crops: Record<string, CropRect>;
  zooms?: ZoomPatch[];
  framing?: FramingMark;
  /** Only batch steps change curves, so only they keep one; null when there was none. */
  curve?: CurvePoint[] | null;
  batch?: number;
}

interface SnapshotSource {
  path: string;
  crops: Record<string, CropRect>;
  zooms?: ZoomPatch[];
  framing?: FramingMark;
  curve?: CurvePoint[];
}

export type EditHistory = Readonly<Record<string, readonly EditSnapshot[]>>;

function copyRect(r: CropRect): CropRect {
  return { x: r.x, y: r.y, w: r.w, h: r.h };
}

export function snapshotOf(photo: Omit<SnapshotSource, 'path'>): EditSnapshot {
  const crops = Object.fromEntries(Object.entries(photo.crops).map(([k, r]) => [k, copyRect(r)]));
  const snapshot: EditSnapshot = { crops };
  if (photo.zooms) snapshot.zooms = photo.zooms.map((z) => ({ src: copyRect(z.src), dest: copyRect(z.dest) }));
  if (photo.framing) snapshot.framing = photo.framing;
  return snapshot;
}

export function pushEditSnapshot(history: EditHistory, photo: SnapshotSource, batch?: number): EditHistory {
  const snapshot = snapshotOf(photo);
  if (batch !== undefined) {
    snapshot.batch = batch;
    snapshot.curve = photo.curve ? photo.curve.map((p) => ({ ...p })) : null;
  }
  const list = [...(history[photo.path] ?? []), snapshot];
  return { ...history, [photo.path]: list.length > HISTORY_LIMIT ? list.slice(list.length - HISTORY_LIMIT) : list };
}

export interface UndoneStep {
  history: EditHistory;
  /** Every photo the step gives back, with what it gives back; the asked photo first. */
  restored: { path: string; snapshot: EditSnapshot }[];
}

/**
 * The newest step of the photo and the history without it, or null when there is none. When
 * that step was a batch, every photo whose newest snapshot belongs to it is given back too;
 * a photo edited again since keeps its later edit.
 */
export function undoEdit(history: EditHistory, path: string): UndoneStep | null {
  const list = history[path];
  if (!list || list.length === 0) return null;
  const newest = list[list.length - 1];
  let rest: EditHistory = { ...history, [path]: list.slice(0, -1) };
  const restored = [{ path, snapshot: newest }];
  if (newest.batch !== undefined) {
    for (const [other, snapshots] of Object.entries(rest)) {
      const last = snapshots[snapshots.length - 1];
      if (other === path || last?.batch !== newest.batch) continue;
      rest = { ...rest, [other]: snapshots.slice(0, -1) };
      restored.push({ path: other, snapshot: last });
    }
  }
  return { history: rest, restored };
}
