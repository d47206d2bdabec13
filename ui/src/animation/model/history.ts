// Undo snapshots of the project. Rapid edits under one tag (a size being typed, a
// zoom being dragged) make one step, so undo goes back to before the whole gesture.

export const HISTORY_LIMIT = 100;
export const MERGE_WINDOW_MS = 700;

export interface History<T> {
  snapshots: readonly T[];
  lastTag: string;
  lastTime: number;
}

export function emptyHistory<T>(): History<T> {
  return { snapshots: [], lastTag: '', lastTime: 0 };
}

export function recordEdit<T>(h: History<T>, current: T, tag: string, now: number): History<T> {
  const merge = tag !== '' && tag === h.lastTag && now - h.lastTime < MERGE_WINDOW_MS;
  const snapshots = merge ? h.snapshots : [...h.snapshots, current].slice(-HISTORY_LIMIT);
  return { snapshots, lastTag: tag, lastTime: now };
}

/** The snapshot to go back to, or null when there is none. */
export function undo<T>(h: History<T>): { history: History<T>; project: T } | null {
  if (h.snapshots.length === 0) return null;
  return {
    history: { snapshots: h.snapshots.slice(0, -1), lastTag: '', lastTime: 0 },
    project: h.snapshots[h.snapshots.length - 1],
  };
}
