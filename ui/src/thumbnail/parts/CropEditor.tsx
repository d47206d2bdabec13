import { useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { cls } from '../../frame/cls';
import { clampCrop, fitCrop, type CropRect } from '../model/crop';
import { HANDLES, dragCrop, type Handle } from '../model/cropDrag';
import { snapCrop } from '../model/snap';
import { cropViewport } from '../model/viewport';
import { TONE_FILTER_CSS } from './CurvePanel';
import { useSpaceHeld } from './hooks/useSpaceHeld';
import { useStageSize } from './hooks/useStageSize';
import './crop.css';

/** Where the photo layer draws: screen pixels per source pixel and the source point at its top-left. */
export interface PhotoLayerView {
  scale: number;
  originX: number;
  originY: number;
}

/** The scaled content box (the union of photo and crop) that the overlay covers. */
export interface OverlayView {
  scale: number;
  minX: number;
  minY: number;
  boundsW: number;
  boundsH: number;
  spaceHeld: boolean;
}

export interface CropEditorProps {
  src: string;
  width: number;
  height: number;
  ratio: number;
  crop: CropRect | null;
  allowOutside: boolean;
  padColor: string;
  toneFilter: boolean;
  onCropChange: (crop: CropRect) => void;
  onEditBegin: () => void;
  /** Drawn over the whole photo and again inside the crop box. */
  photoLayer?: (view: PhotoLayerView) => ReactNode;
  /** Drawn on top of everything, over the content box. */
  overlay?: (view: OverlayView) => ReactNode;
}

interface CropDrag {
  x: number;
  y: number;
  start: CropRect;
  handle: Handle | null;
  begun: boolean;
}

interface Pan {
  x: number;
  y: number;
  panX: number;
  panY: number;
}

export function CropEditor(props: CropEditorProps) {
  const { src, width: W, height: H, ratio, allowOutside, padColor, toneFilter, photoLayer, overlay } = props;
  const stage = useRef<HTMLDivElement>(null);
  const size = useStageSize(stage);
  const spaceHeld = useSpaceHeld();
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const [heldScale, setHeldScale] = useState<number | null>(null);
  const [guides, setGuides] = useState(false);
  const [panning, setPanning] = useState(false);
  const panStart = useRef<Pan | null>(null);
  const drag = useRef<CropDrag | null>(null);

  const crop = props.crop ?? fitCrop(W, H, ratio);
  const vp = cropViewport(crop, W, H, { stageW: size.width, stageH: size.height, panX: pan.x, panY: pan.y, heldScale });
  const { scale, minX, minY } = vp;
  const filter = toneFilter ? TONE_FILTER_CSS : undefined;

  const capture = (e: ReactPointerEvent) => stage.current?.setPointerCapture?.(e.pointerId);

  const onStageDown = (e: ReactPointerEvent) => {
    capture(e);
    if (!spaceHeld) return;
    panStart.current = { x: e.clientX, y: e.clientY, panX: pan.x, panY: pan.y };
    setPanning(true);
  };

  const onCropDown = (handle: Handle | null) => (e: ReactPointerEvent) => {
    if (spaceHeld || e.button !== 0) return; // Space pans from anywhere: leave it to the stage.
    e.stopPropagation();
    capture(e);
    drag.current = { x: e.clientX, y: e.clientY, start: crop, handle, begun: false };
    setHeldScale(scale);
  };

  const onMove = (e: ReactPointerEvent) => {
    const p = panStart.current;
    if (p) {
      setPan({ x: p.panX + e.clientX - p.x, y: p.panY + e.clientY - p.y });
      return;
    }
    const d = drag.current;
    if (!d || scale === 0) return;
    const proposed = dragCrop(d.start, d.handle, (e.clientX - d.x) / scale, (e.clientY - d.y) / scale, ratio);
    if (!d.begun) {
      d.begun = true;
      props.onEditBegin();
    }
    const next = snapCrop(clampCrop(proposed, W, H, allowOutside), W, H, scale, e.shiftKey);
    setGuides(e.shiftKey);
    props.onCropChange(next);
  };

  const onEnd = () => {
    drag.current = null;
    panStart.current = null;
    setGuides(false);
    setHeldScale(null);
    setPanning(false);
  };

  const box = { left: (crop.x - minX) * scale, top: (crop.y - minY) * scale, width: crop.w * scale, height: crop.h * scale };
  const photoSize = { width: W * scale, height: H * scale };

  return (
    <div
      ref={stage}
      className={cls('crop-stage', spaceHeld && 'is-space', panning && 'is-panning')}
      onPointerDown={onStageDown}
      onPointerMove={onMove}
      onPointerUp={onEnd}
      onPointerCancel={onEnd}
    >
      {scale > 0 && (
        <div className="crop-content" style={{ left: vp.left, top: vp.top, width: vp.boundsW * scale, height: vp.boundsH * scale }}>
          <img className="crop-photo" src={src} alt="" draggable={false} style={{ left: -minX * scale, top: -minY * scale, ...photoSize, filter }} />
          {photoLayer && <div className="crop-layer">{photoLayer({ scale, originX: minX, originY: minY })}</div>}
          <div className="crop-box" data-testid="crop-box" style={{ ...box, background: padColor }} onPointerDown={onCropDown(null)}>
            <div className="crop-clip">
              <img className="crop-photo" src={src} alt="" draggable={false} style={{ left: -crop.x * scale, top: -crop.y * scale, ...photoSize, filter }} />
              {photoLayer && <div className="crop-layer">{photoLayer({ scale, originX: crop.x, originY: crop.y })}</div>}
            </div>
            {HANDLES.map((h) => (
              <div key={h} className={'crop-handle crop-handle-' + h} data-handle={h} onPointerDown={onCropDown(h)} />
            ))}
          </div>
          {guides && (
            <>
              <div className="crop-guide crop-guide-v" style={{ left: (W / 2 - minX) * scale, top: -24, height: vp.boundsH * scale + 48 }} />
              <div className="crop-guide crop-guide-h" style={{ top: (H / 2 - minY) * scale, left: -24, width: vp.boundsW * scale + 48 }} />
            </>
          )}
          {overlay && (
            <div className="crop-overlay">
              {overlay({ scale, minX, minY, boundsW: vp.boundsW, boundsH: vp.boundsH, spaceHeld })}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
