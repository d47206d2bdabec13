import type { CropRect } from './crop';

/** Screen pixels left free around the fitted content, across each axis. */
export const STAGE_MARGIN = 72;

export interface CropViewport {
  minX: number;
  minY: number;
  boundsW: number;
  boundsH: number;
  /** Screen pixels per source pixel; 0 until the stage has a size. */
  scale: number;
  /** Top-left of the scaled content box on the stage, pan included. */
  left: number;
  top: number;
}

export interface StageView {
  stageW: number;
  stageH: number;
  panX: number;
  panY: number;
  heldScale: number | null;
}

export function fitScale(boundsW: number, boundsH: number, stageW: number, stageH: number): number {
  if (stageW <= 0 || stageH <= 0) return 0;
  return Math.max(Math.min((stageW - STAGE_MARGIN) / boundsW, (stageH - STAGE_MARGIN) / boundsH), 0.01);
}

/** The photo and the crop together, fitted to the stage and centred, then panned. */
export function cropViewport(crop: CropRect, W: number, H: number, view: StageView): CropViewport {
  const minX = Math.min(0, crop.x);
  const minY = Math.min(0, crop.y);
  const boundsW = Math.max(Math.max(W, crop.x + crop.w) - minX, 1);
  const boundsH = Math.max(Math.max(H, crop.y + crop.h) - minY, 1);
  const fit = fitScale(boundsW, boundsH, view.stageW, view.stageH);
  const scale = fit === 0 ? 0 : (view.heldScale ?? fit);
  return {
    minX,
    minY,
    boundsW,
    boundsH,
    scale,
    left: (view.stageW - boundsW * scale) / 2 + view.panX,
    top: (view.stageH - boundsH * scale) / 2 + view.panY,
  };
}
