// What an undo step of the thumbnail workspace gives back: the photo list with every
// photo's crops, insets, curve, framing mark and own pad colour, the crops remembered by "fit whole",
// and the allow-outside switch that decides whether those crops may reach outside.
import type { CropRect } from '../../bridge';
import { gestureTag, record, redo, undo, type History } from '../../frame/history';
import { sameValue } from '../../frame/sameValue';
import type { PhotoEntry } from './photoEntry';

export interface ThumbnailWork {
  photos: readonly PhotoEntry[];
  remembered: Readonly<Record<string, CropRect>>;
  allowOutside: boolean;
  /** The photo shown when the step was made, so that going back shows what came back. */
  selectedPath: string | null;
}

/** How a change joins the history (see frame/history): its tag, when it was made, and how long its tag merges. */
export interface Stamp {
  tag?: string;
  at?: number;
  windowMs?: number;
}

/**
 * Stamps for the changes of one gesture (a drag, a batch of photos arriving in parts):
 * they make one step however long it takes, as long as nothing else changes in between.
 */
export function gestureStamps(): () => Stamp {
  const tag = gestureTag();
  return () => ({ tag, at: Date.now(), windowMs: Infinity });
}

/** The stamp of a quick edit of one control: edits under one tag close together make one step. */
export function quickEdit(tag: string): Stamp {
  return { tag, at: Date.now() };
}

interface WorkHolder {
  photos: PhotoEntry[];
  remembered: Record<string, CropRect>;
  settings: { allowOutside: boolean };
  selectedPath: string | null;
  selecting: boolean;
  ticked: string[];
  history: History<ThumbnailWork>;
}

export function workOf(s: WorkHolder): ThumbnailWork {
  return { photos: s.photos, remembered: s.remembered, allowOutside: s.settings.allowOutside, selectedPath: s.selectedPath };
}

/** Whether the work differs; which photo is shown is no part of it. */
function workChanged(a: WorkHolder, b: WorkHolder): boolean {
  if (a.photos === b.photos && a.remembered === b.remembered && a.settings.allowOutside === b.settings.allowOutside) return false;
  return a.settings.allowOutside !== b.settings.allowOutside || !sameValue(a.photos, b.photos) || !sameValue(a.remembered, b.remembered);
}

/**
 * `after` with `before`'s work kept as a step to go back to, when the change changed the
 * work: a change that changes nothing is no step, or the next undo would seem dead.
 */
export function recorded<S extends WorkHolder>(before: S, after: S, stamp: Stamp): S {
  if (!workChanged(before, after)) return after;
  return { ...after, history: record(before.history, workOf(before), stamp.tag ?? '', stamp.at ?? 0, stamp.windowMs) };
}

function withWork<S extends WorkHolder>(s: S, work: ThumbnailWork, history: History<ThumbnailWork>): S {
  const present = new Set(work.photos.map((p) => p.path));
  const selectedPath = work.selectedPath !== null && present.has(work.selectedPath) ? work.selectedPath : null;
  return {
    ...s,
    photos: [...work.photos],
    remembered: { ...work.remembered },
    settings: { ...s.settings, allowOutside: work.allowOutside },
    selectedPath,
    // Selection mode belongs to the shown photo.
    selecting: selectedPath === s.selectedPath ? s.selecting : false,
    ticked: s.ticked.filter((p) => present.has(p)),
    history,
  };
}

/** One step back or forward; the same state when there is none. */
export function stepped<S extends WorkHolder>(s: S, which: 'undo' | 'redo'): S {
  const step = (which === 'undo' ? undo : redo)(s.history, workOf(s));
  return step ? withWork(s, step.state, step.history) : s;
}
