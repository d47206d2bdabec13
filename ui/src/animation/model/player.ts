import type { AnimationFormat } from './buildRequest';
import { MIN_DELAY_MS, type ScenePlacement, type Size } from './constants';
import { placeScene } from './placement';

export const STAGE_MAX_SIDE = 1280;

/** The drawing surface: the canvas scaled down to at most 1280 on its longer side, never up. */
export function surfaceSize(canvas: Size): Size {
  const factor = Math.min(1, STAGE_MAX_SIDE / Math.max(canvas.width, canvas.height));
  return {
    width: Math.max(Math.round(canvas.width * factor), 1),
    height: Math.max(Math.round(canvas.height * factor), 1),
  };
}

/**
 * The pixels the player draws: the surface, or fewer where it is shown smaller than that on
 * the screen (`shown` in page pixels, `ratio` screen pixels to each), so a step of playback
 * fills and scales no more pixels than the screen shows. The surface while not yet measured.
 */
export function drawnPixels(surface: Size, shown: Size, ratio: number): Size {
  if (!(shown.width > 0 && shown.height > 0 && ratio > 0)) return surface;
  const factor = Math.min(1, Math.max((shown.width * ratio) / surface.width, (shown.height * ratio) / surface.height));
  return {
    width: Math.max(Math.round(surface.width * factor), 1),
    height: Math.max(Math.round(surface.height * factor), 1),
  };
}

/** The lengths of the copies the player asks for, along their longer side. */
export const PLAYER_PICTURE_SIDES: readonly number[] = [256, 384, 512, 768, 1024];

/**
 * The copy of a scene's picture the player draws on a surface: the shortest of the sides
 * that covers the rectangle the picture fills there, so a step of playback decodes and
 * scales no more pixels than it shows. Null for the preview itself: a picture not much
 * larger than that copy, or one shown larger than the largest copy.
 */
export function playerPictureSide(scene: Size, canvas: Size, surface: Size, placement: ScenePlacement): number | null {
  const longer = Math.max(scene.width, scene.height);
  if (longer <= 0) return null;
  const at = placeScene(scene, canvas, placement);
  const shown = Math.max((at.width * surface.width) / canvas.width, (at.height * surface.height) / canvas.height);
  const side = PLAYER_PICTURE_SIDES.find((s) => s >= shown);
  return side !== undefined && longer > side * 1.5 ? side : null;
}

/** Scenes due within this time after the one on show are fetched and decoded ahead. */
export const AHEAD_MS = 1000;
export const AHEAD_MIN = 3;
export const AHEAD_MAX = 24;

/** How many scenes after scene `index` playback fetches ahead: those due within AHEAD_MS, within the bounds above and the scene count. */
export function scenesAhead(times: readonly number[], index: number): number {
  const others = times.length - 1;
  let count = 0;
  for (let due = 0; count < Math.min(AHEAD_MAX, others); count++) {
    due += playbackWait(times[(index + count) % times.length]);
    if (due > AHEAD_MS && count >= AHEAD_MIN) break;
  }
  return Math.min(count, others);
}

/** How long the player waits on a scene before moving on. */
export function playbackWait(timeMs: number): number {
  return Math.max(timeMs, MIN_DELAY_MS);
}

/** The delay the file will store: a GIF keeps hundredths of a second (rounded half up), WebP milliseconds. */
export function storedDelay(ms: number, format: AnimationFormat): number {
  return format === 'gif' ? Math.floor((ms + 5) / 10) * 10 : ms;
}

/** Says how a typed time is kept in the file, for a time the file cannot keep exactly. */
export function storedNote(typed: number, stored: number): string {
  // Plain thousandths: the usual two decimals would show both as the same number.
  return `입력한 ${typed / 1000}초는 GIF 에 ${stored / 1000}초로 저장됩니다`;
}

/** Further behind than this (a stalled machine), the clock starts again instead of rushing scenes. */
export const CATCH_UP_LIMIT_MS = 1000;

/**
 * When the next scene is due: a whole wait after the current one was due, whenever it was
 * drawn, so timer lateness is caught up on the next scene and never adds up.
 */
export function nextDue(due: number, wait: number, now: number): number {
  const at = due + wait;
  return now - at > CATCH_UP_LIMIT_MS ? now : at;
}

/**
 * The scene at a fraction of the track: the first whose running end lies beyond
 * fraction × total; past every end, the last. -1 when nothing can be chosen.
 */
export function scrubIndex(times: readonly number[], fraction: number): number {
  const total = times.reduce((a, b) => a + b, 0);
  if (total <= 0) return -1;
  const at = Math.min(1, Math.max(0, fraction)) * total;
  let end = 0;
  for (let i = 0; i < times.length; i++) {
    end += times[i];
    if (end > at) return i;
  }
  return times.length - 1;
}

/** Wheel zoom: rolling away (negative) zooms in by 8 %, towards zooms out. */
export function wheelZoom(zoom: number, deltaX: number, deltaY: number): number {
  const amount = deltaY !== 0 ? deltaY : deltaX;
  if (amount < 0) return zoom * 1.08;
  if (amount > 0) return zoom / 1.08;
  return zoom;
}

/** A press on the drawing moves the picture only after it went this far in x or y. */
export const MOVE_THRESHOLD_PX = 3;

export function movedEnough(dx: number, dy: number): boolean {
  return Math.abs(dx) >= MOVE_THRESHOLD_PX || Math.abs(dy) >= MOVE_THRESHOLD_PX;
}

/** A number of seconds typed into a delay field; null unless it is a number above 0. */
export function secondsInput(text: string): number | null {
  const v = Number(text.trim());
  if (text.trim() === '' || !Number.isFinite(v) || v <= 0) return null;
  return v;
}
