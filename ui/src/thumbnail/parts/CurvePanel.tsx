import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { IconButton } from '../../frame/IconButton';
import { Tooltip } from '../../frame/Tooltip';
import { curveLut, curvePath, identityCurve, isIdentityCurve, lutTableValues, movePoint, pointNear, type CurvePoint } from '../model/curve';
import './curve.css';

/** The colour filter every image of the selected photo carries while its curve is not the identity. */
export const TONE_FILTER_CSS = 'url(#tone-curve)';

const SIZE = 236;
const REACH = 12;
const PANEL_WIDTH = 268;
const EDGE = 10;

/** The page's one "tone-curve" filter, built from the selected photo's curve. */
export function ToneCurveFilter({ points }: { points?: readonly CurvePoint[] }) {
  const values = lutTableValues(curveLut(points));
  return (
    <svg className="tone-filter" width="0" height="0" aria-hidden="true" focusable="false">
      <filter id="tone-curve" colorInterpolationFilters="sRGB">
        <feComponentTransfer>
          <feFuncR type="table" tableValues={values} />
          <feFuncG type="table" tableValues={values} />
          <feFuncB type="table" tableValues={values} />
        </feComponentTransfer>
      </filter>
    </svg>
  );
}

export interface ToneCurveEditorProps {
  points: readonly CurvePoint[];
  onChange: (points: CurvePoint[]) => void;
  disabled?: boolean;
}

export function ToneCurveEditor({ points, onChange, disabled }: ToneCurveEditorProps) {
  const square = useRef<SVGSVGElement>(null);
  const latest = useRef(points);
  latest.current = points;
  const dragged = useRef<number | null>(null);
  const table = curveLut(points);

  const report = (next: CurvePoint[]) => {
    latest.current = next;
    onChange(next);
  };

  /** The pointer in curve levels and in drawing units. */
  const locate = (e: { clientX: number; clientY: number }) => {
    const r = square.current!.getBoundingClientRect();
    const fx = (e.clientX - r.left) / r.width;
    const fy = (e.clientY - r.top) / r.height;
    const level = (v: number) => Math.min(Math.max(v, 0), 255);
    return { x: level(fx * 255), y: level((1 - fy) * 255), px: fx * SIZE, py: fy * SIZE };
  };

  const onDown = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (disabled || e.button !== 0) return;
    const at = locate(e);
    let index = pointNear(latest.current, at.px, at.py, SIZE, REACH);
    if (index < 0) {
      const added = { x: at.x, y: at.y };
      const next = [...latest.current, added].sort((a, b) => a.x - b.x);
      index = next.indexOf(added);
      report(next);
    }
    dragged.current = index;
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };

  const onMove = (e: ReactPointerEvent) => {
    if (dragged.current === null) return;
    const at = locate(e);
    report(movePoint(latest.current, dragged.current, at.x, at.y));
  };

  const onEnd = () => {
    dragged.current = null;
  };

  const onDoubleClick = (e: ReactMouseEvent) => {
    if (disabled || latest.current.length <= 2) return;
    const at = locate(e);
    const index = pointNear(latest.current, at.px, at.py, SIZE, REACH, 1, latest.current.length - 1);
    if (index >= 0) report(latest.current.filter((_, i) => i !== index));
  };

  const quarters = [SIZE / 4, SIZE / 2, (SIZE * 3) / 4];
  return (
    <div className="curve-editor">
      <div className="curve-editor-head">
        <Tooltip text="선을 위로 끌면 밝아지고 아래로 끌면 어두워집니다. 왼쪽은 어두운 부분, 오른쪽은 밝은 부분입니다. 빈 곳을 누르면 점이 생기고, 점을 두 번 누르면 지워집니다.">
          <span className="curve-editor-title">밝기 커브</span>
        </Tooltip>
        <Tooltip text="원래 밝기로 되돌립니다.">
          <button type="button" className="btn-sm" disabled={disabled || isIdentityCurve(points)} onClick={() => report(identityCurve())}>
            ↺ 초기화
          </button>
        </Tooltip>
      </div>
      <svg
        ref={square}
        className={'curve-square' + (disabled ? ' is-disabled' : '')}
        viewBox={`0 0 ${SIZE} ${SIZE}`}
        role="img"
        aria-label="밝기 커브"
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onEnd}
        onPointerCancel={onEnd}
        onDoubleClick={onDoubleClick}
      >
        <rect className="curve-bg" width={SIZE} height={SIZE} rx="8" />
        {quarters.map((q) => (
          <g key={q} className="curve-grid">
            <line x1={q} y1="0" x2={q} y2={SIZE} />
            <line x1="0" y1={q} x2={SIZE} y2={q} />
          </g>
        ))}
        <line className="curve-diagonal" x1="0" y1={SIZE} x2={SIZE} y2="0" />
        <path className="curve-line" d={curvePath(table, SIZE)} />
        {points.map((p, i) => (
          <circle key={i} className="curve-point" cx={(p.x / 255) * SIZE} cy={SIZE - (p.y / 255) * SIZE} r="5" />
        ))}
      </svg>
      <p className="curve-hint dim">선을 끌어 밝기를 조절합니다. 사진마다 따로 저장되고, 저장할 때 그대로 반영됩니다.</p>
    </div>
  );
}

export interface ToneCurvePopupProps {
  points: readonly CurvePoint[];
  onChange: (points: CurvePoint[]) => void;
  /** The curve is not the identity. */
  active: boolean;
  disabled: boolean;
}

/** Where the panel opens: inside the crop stage's top-right corner, else under the button. */
function openingPlace(button: Element | null): { left: number; top: number } {
  const stage = document.querySelector('.crop-stage');
  const maxLeft = window.innerWidth - PANEL_WIDTH - EDGE;
  const clampLeft = (v: number) => Math.min(Math.max(v, EDGE), maxLeft);
  if (stage) {
    const r = stage.getBoundingClientRect();
    return { left: clampLeft(r.right - EDGE - PANEL_WIDTH), top: r.top + EDGE };
  }
  const b = button?.getBoundingClientRect();
  return { left: clampLeft(window.innerWidth - EDGE - PANEL_WIDTH), top: b ? b.bottom + 8 : 68 };
}

export function ToneCurvePopup({ points, onChange, active, disabled }: ToneCurvePopupProps) {
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const anchor = useRef<HTMLSpanElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const moving = useRef<{ x: number; y: number; left: number; top: number } | null>(null);

  useLayoutEffect(() => {
    setPlace(open ? openingPlace(anchor.current?.querySelector('button') ?? null) : null);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const press = (e: PointerEvent) => {
      const t = e.target as Node;
      if (panel.current?.contains(t) || anchor.current?.contains(t)) return;
      setOpen(false);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    window.addEventListener('pointerdown', press, true);
    window.addEventListener('keydown', key);
    return () => {
      window.removeEventListener('pointerdown', press, true);
      window.removeEventListener('keydown', key);
    };
  }, [open]);

  const onPanelDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    const t = e.target as Element;
    if (!place || t.closest('svg.curve-square, button')) return;
    moving.current = { x: e.clientX, y: e.clientY, left: place.left, top: place.top };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPanelMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const m = moving.current;
    if (!m) return;
    const height = panel.current?.offsetHeight ?? 0;
    setPlace({
      left: Math.min(Math.max(m.left + e.clientX - m.x, EDGE), window.innerWidth - PANEL_WIDTH - EDGE),
      top: Math.min(Math.max(m.top + e.clientY - m.y, EDGE), window.innerHeight - height - EDGE),
    });
  };
  const onPanelEnd = () => {
    moving.current = null;
  };

  return (
    <>
      <span ref={anchor} className="curve-anchor">
        <IconButton
          tip="밝기 커브: 사진을 밝게/어둡게 조절합니다."
          label="밝기 커브"
          icon={<CurveIcon />}
          on={active}
          open={open}
          disabled={disabled}
          onClick={() => setOpen((o) => !o)}
        />
      </span>
      {open && (
        <div
          ref={panel}
          className="curve-popup"
          style={{ left: place?.left ?? 0, top: place?.top ?? 0, visibility: place ? 'visible' : 'hidden' }}
          onPointerDown={onPanelDown}
          onPointerMove={onPanelMove}
          onPointerUp={onPanelEnd}
          onPointerCancel={onPanelEnd}
        >
          <ToneCurveEditor points={points} onChange={onChange} disabled={disabled} />
        </div>
      )}
    </>
  );
}

function CurveIcon({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      <rect x="1.5" y="1.5" width="13" height="13" rx="3" fill="none" stroke="currentColor" strokeWidth="1.2" />
      <path d="M3 13C7 13 9 3 13 3" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}
