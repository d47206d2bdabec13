import { MAX_OFFSET, MAX_ZOOM, MIN_ZOOM, type ScenePlacement, type Size } from './constants';
import { roundHalfAway } from './rounding';

export interface PlacedRect {
  width: number;
  height: number;
  left: number;
  top: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/**
 * Where a picture lands on the canvas, in whole canvas pixels, exactly as the build
 * paints it: fitted inside the canvas, zoomed, centred, then moved by fractions of
 * the canvas. The preview draws this rectangle, so what it shows is what is written.
 */
export function placeScene(picture: Size, canvas: Size, placement: ScenePlacement): PlacedRect {
  const fit = Math.min(canvas.width / Math.max(picture.width, 1), canvas.height / Math.max(picture.height, 1));
  const zoom = clamp(placement.scale, MIN_ZOOM, MAX_ZOOM);
  const side = (v: number) => Math.max(1, roundHalfAway(v));
  const width = side(picture.width * fit * zoom);
  const height = side(picture.height * fit * zoom);
  const x = clamp(placement.x, -MAX_OFFSET, MAX_OFFSET);
  const y = clamp(placement.y, -MAX_OFFSET, MAX_OFFSET);
  return {
    width,
    height,
    left: roundHalfAway(x * canvas.width + (canvas.width - width) * 0.5),
    top: roundHalfAway(y * canvas.height + (canvas.height - height) * 0.5),
  };
}

/** The zoom that makes a fitted picture cover the whole canvas. */
export function coverZoom(scene: Size, canvasWidth: number, canvasHeight: number): number {
  const rw = canvasWidth / Math.max(scene.width, 1);
  const rh = canvasHeight / Math.max(scene.height, 1);
  const smaller = Math.min(rw, rh);
  return smaller > 0 ? Math.max(rw, rh) / smaller : 1;
}

/** Whether a placement is the cover fit of the fit toggle (and not merely close to the default). */
export function isCoverFitted(cover: number, placement: ScenePlacement): boolean {
  return cover > 1.001 && Math.abs(placement.scale - cover) < 0.005 && placement.x === 0 && placement.y === 0;
}

export function clampPlacement(p: ScenePlacement): ScenePlacement {
  return {
    scale: clamp(p.scale, MIN_ZOOM, MAX_ZOOM),
    x: clamp(p.x, -MAX_OFFSET, MAX_OFFSET),
    y: clamp(p.y, -MAX_OFFSET, MAX_OFFSET),
  };
}

export const ZOOM_SLIDER_STEPS = 1000;
const ZOOM_RANGE = MAX_ZOOM / MIN_ZOOM;

/** Slider positions map logarithmically onto the zoom range, so each step feels alike. */
export function zoomToSlider(zoom: number): number {
  return Math.round((Math.log(zoom / MIN_ZOOM) / Math.log(ZOOM_RANGE)) * ZOOM_SLIDER_STEPS);
}

export function sliderToZoom(position: number): number {
  return MIN_ZOOM * Math.pow(ZOOM_RANGE, position / ZOOM_SLIDER_STEPS);
}
