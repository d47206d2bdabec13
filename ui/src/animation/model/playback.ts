// Playback on the file's clock, apart from rendering: each scene is drawn when it is due,
// and the page hears which scene is on show only now and then, so a step of playback costs
// a picture's draw and not a render of the workspace.

import { nextDue, playbackWait, scenesAhead } from './player';

/** The page hears of the scene on show at most this often while playback runs (and always when it stops). */
export const PUBLISH_MS = 100;

export interface PlaybackScene {
  id: string;
}

export interface PlaybackDeps<S extends PlaybackScene> {
  now(): number;
  /** Runs `then` after `ms`; answers a function that cancels it. */
  after(ms: number, then: () => void): () => void;
  /** The kept scenes and their times as they are now: they may change while playback runs. */
  scenes(): { kept: readonly S[]; times: readonly number[] };
  /** Starts loading the scenes' pictures ahead of their time. */
  fetchAhead(scenes: readonly S[]): void;
  /** Runs `then` once the scene's picture has loaded: at once when it has; answers a function that stops waiting. */
  whenReady(scene: S, then: (picture: unknown) => void): () => void;
  draw(scene: S, picture: unknown): void;
  /** The scene on show, for the rest of the page. */
  publish(id: string): void;
}

/**
 * Plays from the scene `fromId` (already on show). Each scene is due a whole delay after the
 * one before was due, so timer lateness is caught up and never adds up; a picture not loaded
 * in time holds the clock (the scene is shown late, never skipped). Answers the function that
 * stops playback, which answers the scene left on show.
 */
export function startPlayback<S extends PlaybackScene>(fromId: string, deps: PlaybackDeps<S>): () => string {
  let shown = fromId;
  let due = deps.now();
  let published = due;
  let stopTimer = () => {};
  let stopWaiting = () => {};

  const step = () => {
    const { kept, times } = deps.scenes();
    if (kept.length < 2) return;
    const at = Math.max(0, kept.findIndex((s) => s.id === shown));
    const wait = playbackWait(times[at] ?? 0);
    deps.fetchAhead(Array.from({ length: scenesAhead(times, at) }, (_, k) => kept[(at + k + 1) % kept.length]));
    stopTimer = deps.after(Math.max(0, due + wait - deps.now()), () => {
      // The scene after the one on show as the list is now: a scene left out meanwhile is not
      // drawn, and after a scene left out while on show comes the first.
      const list = deps.scenes().kept;
      const next = list.length < 2 ? null : list[(list.findIndex((s) => s.id === shown) + 1) % list.length];
      if (!next) return;
      let onTime = true;
      stopWaiting = deps.whenReady(next, (picture) => {
        const now = deps.now();
        due = onTime ? nextDue(due, wait, now) : now;
        deps.draw(next, picture);
        shown = next.id;
        if (now - published >= PUBLISH_MS) {
          published = now;
          deps.publish(shown);
        }
        step();
      });
      onTime = false;
    });
  };
  step();

  return () => {
    stopTimer();
    stopWaiting();
    return shown;
  };
}
