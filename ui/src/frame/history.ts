// Undo and redo of one workspace's work: the whole state before each change, so an
// undo can never lose what a later change added. Quick edits of one control (a size
// being typed, a zoom being stepped) make one step; a gesture (a drag, a batch of
// photos arriving in parts) is one step however long it takes, as long as nothing else
// is changed in between. A new step forgets what could be redone.

export const HISTORY_LIMIT = 100;
export const MERGE_WINDOW_MS = 700;

let gestures = 0;

/** A tag of its own for one gesture; its changes merge with `windowMs` Infinity. */
export function gestureTag(): string {
  return `gesture:${++gestures}`;
}

export interface History<T> {
  past: readonly T[];
  future: readonly T[];
  lastTag: string;
  lastTime: number;
}

export function emptyHistory<T>(): History<T> {
  return { past: [], future: [], lastTag: '', lastTime: 0 };
}

/**
 * Keeps `before` as the state to go back to, unless this change continues the last one:
 * the same non-empty tag, within `windowMs` of it.
 */
export function record<T>(h: History<T>, before: T, tag: string, now: number, windowMs = MERGE_WINDOW_MS): History<T> {
  const merge = tag !== '' && tag === h.lastTag && now - h.lastTime < windowMs;
  const past = merge ? h.past : [...h.past, before].slice(-HISTORY_LIMIT);
  return { past, future: [], lastTag: tag, lastTime: now };
}

/** The state to go back to, with `current` kept for redo; null when there is none. */
export function undo<T>(h: History<T>, current: T): { history: History<T>; state: T } | null {
  if (h.past.length === 0) return null;
  return {
    history: { past: h.past.slice(0, -1), future: [...h.future, current], lastTag: '', lastTime: 0 },
    state: h.past[h.past.length - 1],
  };
}

/** The state an undo left, with `current` kept for undo again; null when there is none. */
export function redo<T>(h: History<T>, current: T): { history: History<T>; state: T } | null {
  if (h.future.length === 0) return null;
  return {
    history: { past: [...h.past, current], future: h.future.slice(0, -1), lastTag: '', lastTime: 0 },
    state: h.future[h.future.length - 1],
  };
}
