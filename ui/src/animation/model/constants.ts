export const MIN_DELAY_MS = 20;
export const DELAY_PRESETS: readonly number[] = [100, 200, 300, 500, 700, 1000, 1500, 2000];
export const AUTO_MAX_SIDE = 1280;
export const ANIMATION_PAD_COLOR = '#ffffff';
export const MIN_ZOOM = 0.2;
export const MAX_ZOOM = 8;
/** Offsets are fractions of the canvas; beyond one and a half the picture is long gone. */
export const MAX_OFFSET = 1.5;

export interface ScenePlacement {
  scale: number;
  x: number;
  y: number;
}

export const DEFAULT_PLACEMENT: ScenePlacement = Object.freeze({ scale: 1, x: 0, y: 0 });

export interface Size {
  width: number;
  height: number;
}
