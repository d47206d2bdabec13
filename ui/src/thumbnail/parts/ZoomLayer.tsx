import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { CropRect, ZoomPatch } from '../../bridge';
import { cls } from '../../frame/cls';
import { keyForWorkspace } from '../../frame/keys';
import { HANDLES, type Handle } from '../model/cropDrag';
import {
  bandLabel,
  bandRect,
  factorLabel,
  insetBox,
  insetFromBand,
  moveInset,
  pastedInset,
  pointerToPhoto,
  resizeInset,
  withoutInset,
  type InsetArea,
  type Point,
} from '../model/zoomInsets';
import { ZoomPatchView } from './ZoomPatchView';
import './zoom.css';

// One inset held for the whole page, so a copy can be pasted onto another photo.
let clipboard: ZoomPatch | null = null;

export interface ZoomLayerProps {
  /** Whether the thumbnail workspace is the one shown; keys act only then. */
  active: boolean;
  src: string;
  width: number;
  height: number;
  filter?: string;
  scale: number;
  minX: number;
  minY: number;
  boundsW: number;
  boundsH: number;
  spaceHeld: boolean;
  selecting: boolean;
  zooms: readonly ZoomPatch[];
  onZoomsChange: (zooms: ZoomPatch[] | undefined) => void;
  onEditBegin: () => void;
  onSelectionEnd: () => void;
}

interface InsetDrag {
  x: number;
  y: number;
  start: CropRect;
  index: number;
  handle: Handle | null;
  begun: boolean;
  /** The list as last reported, the pending inset included at its end. */
  list: ZoomPatch[];
}

function Ants() {
  return (
    <svg className="zoom-ants" aria-hidden="true">
      <rect className="ants-under" x="0" y="0" width="100%" height="100%" rx="3" />
      <rect className="ants-over" x="0" y="0" width="100%" height="100%" rx="3" />
    </svg>
  );
}

/** The interactive inset layer over the crop editor's content box. */
export function ZoomLayer(props: ZoomLayerProps) {
  const { src, width: W, height: H, filter, scale, minX, minY, boundsW, boundsH, spaceHeld, selecting, zooms } = props;
  const layer = useRef<HTMLDivElement>(null);
  const activeBox = useRef<HTMLDivElement>(null);
  const [band, setBand] = useState<{ a: Point; b: Point } | null>(null);
  const [pending, setPending] = useState<ZoomPatch | null>(null);
  const [activeIndex, setActive] = useState<number | null>(null);
  const drag = useRef<InsetDrag | null>(null);

  const shown = pending ? [...zooms, pending] : [...zooms];
  const active = activeIndex !== null && activeIndex < shown.length ? activeIndex : null;
  const area: InsetArea = { left: minX, top: minY, right: minX + boundsW, bottom: minY + boundsH };

  // Handlers registered on the window read the newest props and state through this.
  const latest = useRef({ props, pending, active, shown, area });
  latest.current = { props, pending, active, shown, area };

  useEffect(() => {
    if (selecting) setPending(null);
  }, [selecting]);

  const deselect = () => {
    setActive(null);
    setPending(null);
  };

  const remove = () => {
    const { props: p, pending: pend, active: a } = latest.current;
    if (a === null) return;
    if (pend && a === p.zooms.length) {
      setPending(null);
    } else {
      p.onEditBegin();
      p.onZoomsChange(withoutInset(p.zooms, a));
    }
    setActive(null);
  };

  // A press anywhere outside the active box deselects, before anything else sees it.
  useEffect(() => {
    if (active === null || selecting) return;
    const down = (e: PointerEvent) => {
      if (activeBox.current && e.target instanceof Node && activeBox.current.contains(e.target)) return;
      deselect();
    };
    window.addEventListener('pointerdown', down, true);
    return () => window.removeEventListener('pointerdown', down, true);
  }, [active, selecting]);

  useEffect(() => {
    if (!props.active) return;
    const down = (e: KeyboardEvent) => {
      if (!keyForWorkspace()) return;
      const { props: p, active: a, shown: list, area: bounds } = latest.current;
      if (e.key === 'Escape') {
        if (p.selecting) p.onSelectionEnd();
        else deselect();
        return;
      }
      if ((e.key === 'Delete' || e.key === 'Backspace') && a !== null && !p.selecting) {
        e.preventDefault();
        remove();
        return;
      }
      if (!(e.ctrlKey || e.metaKey)) return;
      const letter = e.key.toLowerCase();
      if (letter === 'c' && a !== null) {
        clipboard = structuredClone(list[a]);
      } else if (letter === 'v' && clipboard && !p.selecting) {
        e.preventDefault();
        const pasted = pastedInset(clipboard, p.scale, bounds);
        p.onEditBegin();
        p.onZoomsChange([...p.zooms, pasted]);
        setPending(null);
        setActive(p.zooms.length);
      }
    };
    window.addEventListener('keydown', down);
    return () => window.removeEventListener('keydown', down);
  }, [props.active]);

  if (scale <= 0) return null;

  const photoPoint = (e: ReactPointerEvent): Point => {
    const r = layer.current!.getBoundingClientRect();
    return pointerToPhoto({ x: e.clientX, y: e.clientY }, { x: r.left, y: r.top }, scale, { x: minX, y: minY }, W, H);
  };

  const sheetDown = (e: ReactPointerEvent) => {
    // Other buttons and presses with Space held go on to the stage, which pans.
    if (e.button !== 0 || spaceHeld) return;
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    const p = photoPoint(e);
    setBand({ a: p, b: p });
  };
  const sheetMove = (e: ReactPointerEvent) => {
    if (band) setBand({ a: band.a, b: photoPoint(e) });
  };
  const sheetUp = () => {
    if (!band) return;
    setBand(null);
    const made = insetFromBand(bandRect(band.a, band.b));
    if (!made) return;
    setPending(made);
    setActive(zooms.length);
    props.onSelectionEnd();
  };

  const boxDown = (index: number, handle: Handle | null) => (e: ReactPointerEvent) => {
    if (e.button !== 0 || spaceHeld) return;
    e.stopPropagation();
    const target = e.currentTarget.closest('.zoom-box') as HTMLElement;
    target.setPointerCapture?.(e.pointerId);
    drag.current = { x: e.clientX, y: e.clientY, start: { ...shown[index].dest }, index, handle, begun: false,
      // Pressing another box drops the pending inset, so it joins only when it is the one dragged.
      list: index === zooms.length ? shown : [...zooms] };
    setActive(index);
  };
  const boxMove = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const dx = (e.clientX - d.x) / scale;
    const dy = (e.clientY - d.y) / scale;
    if (dx === 0 && dy === 0) return;
    const dest = d.handle ? resizeInset(d.start, d.handle, dx, dy, e.shiftKey, area) : moveInset(d.start, dx, dy, area);
    if (!d.begun) {
      d.begun = true;
      props.onEditBegin();
    }
    // A pending inset joins the list with its first change.
    d.list = d.list.map((z, i) => (i === d.index ? { src: z.src, dest } : z));
    props.onZoomsChange(d.list);
    setPending(null);
  };
  const boxUp = () => {
    drag.current = null;
  };

  const origin = { x: minX, y: minY };
  return (
    <div className="zoom-layer" ref={layer}>
      {pending && <ZoomPatchView src={src} width={W} height={H} patch={pending} scale={scale} originX={minX} originY={minY} filter={filter} />}
      {selecting ? (
        <div className="zoom-sheet" onPointerDown={sheetDown} onPointerMove={sheetMove} onPointerUp={sheetUp} onPointerCancel={() => setBand(null)}>
          {band && <Band rect={bandRect(band.a, band.b)} scale={scale} origin={origin} />}
        </div>
      ) : (
        shown.map((z, i) => {
          const b = insetBox(z.dest, scale, origin);
          const isActive = i === active;
          return (
            <div
              key={i}
              ref={isActive ? activeBox : undefined}
              className={cls('zoom-box', isActive && 'is-active')}
              data-inset={i}
              style={{ left: b.x, top: b.y, width: b.w, height: b.h }}
              onPointerDown={boxDown(i, null)}
              onPointerMove={boxMove}
              onPointerUp={boxUp}
              onPointerCancel={boxUp}
            >
              {isActive && (
                <>
                  <Ants />
                  <span className="zoom-tag">{factorLabel(z)}</span>
                  {HANDLES.map((h) => (
                    <div key={h} className={'zoom-handle zoom-handle-' + h} data-handle={h} onPointerDown={boxDown(i, h)} />
                  ))}
                  <button type="button" className="zoom-remove" aria-label="선택영역 확대 지우기" onPointerDown={(e) => e.stopPropagation()} onClick={remove}>
                    ✕
                  </button>
                </>
              )}
            </div>
          );
        })
      )}
    </div>
  );
}

function Band({ rect, scale, origin }: { rect: CropRect; scale: number; origin: Point }) {
  const b = insetBox(rect, scale, origin);
  return (
    <div className="zoom-band" style={{ left: b.x + 2000, top: b.y + 2000, width: b.w, height: b.h }}>
      <Ants />
      <span className="zoom-tag">{bandLabel(rect)}</span>
    </div>
  );
}
