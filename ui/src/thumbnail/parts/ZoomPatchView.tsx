import type { ZoomPatch } from '../../bridge';
import { insetBox, insetPhotoPlacement } from '../model/zoomInsets';

export interface ZoomPatchViewProps {
  src: string;
  width: number;
  height: number;
  patch: ZoomPatch;
  /** Screen pixels per source pixel. */
  scale: number;
  /** The source point shown at the drawing area's top-left. */
  originX: number;
  originY: number;
  filter?: string;
}

/** One inset's picture: a clipped box at its dest showing its src enlarged. Takes no pointer input. */
export function ZoomPatchView({ src, width, height, patch, scale, originX, originY, filter }: ZoomPatchViewProps) {
  const box = insetBox(patch.dest, scale, { x: originX, y: originY });
  const photo = insetPhotoPlacement(patch, width, height, scale);
  return (
    <div className="zoom-patch" style={{ left: box.x, top: box.y, width: box.w, height: box.h }}>
      <img src={src} alt="" draggable={false} style={{ ...photo, filter }} />
    </div>
  );
}
