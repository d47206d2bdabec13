import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { Tooltip } from '../../frame/Tooltip';
import { typingTarget } from '../../frame/keys';
import { useSmallPictures } from '../../frame/useSmallPictures';
import { useLatestCallback } from './hooks/useLatestCallback';
import { effectiveSize, everySecondScene, sceneDelay, scenePlacement, type AnimationProject, type ProjectScene } from '../model/project';
import type { AnimationFormat } from '../model/buildRequest';
import { storedDelay } from '../model/player';
import { buttonTargets, clickSelect, dropSlot, dropTarget, DRAG_THRESHOLD_PX, NO_SELECTION, type Selection } from '../model/selection';
import { scrollToShow, stripView, stripWindow, type StripView } from '../model/stripWindow';
import { DelayPopover } from './DelayPopover';
import { SceneCard } from './SceneCard';

export interface SceneStripProps {
  project: AnimationProject;
  format: AnimationFormat;
  currentId: string | null;
  onCurrent: (id: string) => void;
  onExclude: (ids: string[], out: boolean) => void;
  onDelay: (ids: string[], ms: number) => void;
  onMove: (from: number, to: number) => void;
}

interface Press {
  pointerId: number;
  index: number;
  x: number;
  dragging: boolean;
}

const LINE_PX = 40;
/** Pictures up to this long a side are shown as they are; a card of a larger one shows a copy this long. */
const CARD_SHOW_AS_IS = 512;
const CARD_PICTURE_SIDE = 256;
const needsSmallPicture = (s: ProjectScene) => Math.max(s.width, s.height) > CARD_SHOW_AS_IS;

export function SceneStrip({ project, format, currentId, onCurrent, onExclude, onDelay, onMove }: SceneStripProps) {
  const [selection, setSelection] = useState<Selection>(NO_SELECTION);
  const [drag, setDrag] = useState<{ index: number; slot: number } | null>(null);
  const [popover, setPopover] = useState<{ ids: string[]; anchor: DOMRect; ms: number } | null>(null);
  const press = useRef<Press | null>(null);
  const row = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const ids = project.scenes.map((s) => s.id);
  const canvas = effectiveSize(project);
  const selected = ids.filter((id) => selection.ids.has(id));

  // Only the cards in view (and a few either side) are on the page: with hundreds of
  // scenes, every card kept on the page costs on each frame of playback and scrolling.
  const [view, setView] = useState<StripView>(() => stripView(0, 0));
  const shown = stripWindow(ids.length, view);
  // A card is a little over a hundred pixels wide: a photo's preview would be decoded and
  // scaled down from over a thousand at every card that comes into view.
  const onPage = project.scenes.slice(shown.first, shown.last);
  const small = useSmallPictures(onPage.filter(needsSmallPicture).map((s) => s.thumb), CARD_PICTURE_SIDE);
  const pictureOf = (s: ProjectScene) => (needsSmallPicture(s) ? small(s.thumb) : s.thumb);
  const measure = () => {
    const r = row.current;
    if (!r) return;
    const next = stripView(r.scrollLeft, r.clientWidth);
    setView((was) => (was.from === next.from && was.span === next.span ? was : next));
  };
  useLayoutEffect(() => {
    measure();
    const r = row.current;
    if (!r || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(r);
    return () => observer.disconnect();
  }, []);

  // The strip follows the player: the current scene's card is scrolled into view.
  const currentIndex = currentId === null ? -1 : ids.indexOf(currentId);
  useLayoutEffect(() => {
    const r = row.current;
    if (!r || currentIndex < 0) return;
    const to = scrollToShow(currentIndex, r.scrollLeft, r.clientWidth);
    if (to === null) return;
    r.scrollLeft = to;
    measure();
  }, [currentIndex]);

  // Sideways scrolling by wheel; the page keeps the wheel when the row is already at its end.
  useEffect(() => {
    const el = panel.current;
    if (!el) return;
    const listener = (e: WheelEvent) => {
      const r = row.current;
      if (e.ctrlKey || !r) return;
      let amount = Math.abs(e.deltaX) > Math.abs(e.deltaY) ? e.deltaX : e.deltaY;
      if (e.deltaMode === WheelEvent.DOM_DELTA_LINE) amount *= LINE_PX;
      else if (e.deltaMode === WheelEvent.DOM_DELTA_PAGE) amount *= r.clientWidth;
      const before = r.scrollLeft;
      r.scrollLeft = before + amount;
      if (r.scrollLeft !== before) e.preventDefault();
    };
    el.addEventListener('wheel', listener, { passive: false });
    return () => el.removeEventListener('wheel', listener);
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (typingTarget(e.target)) return;
    if ((e.key === 'Delete' || e.key === 'Backspace') && selected.length > 0) {
      e.preventDefault();
      onExclude(selected, true);
    } else if ((e.ctrlKey || e.metaKey) && e.key === 'a') {
      e.preventDefault();
      setSelection({ ids: new Set(ids), anchor: selection.anchor });
    } else if (e.key === 'Escape') {
      setSelection(NO_SELECTION);
    }
  };

  // Slots count from the first card on the page; the pointer never leaves the cards rendered.
  const slotAt = (x: number) =>
    shown.first +
    dropSlot(
      Array.from(row.current?.querySelectorAll<HTMLElement>('.scene-card') ?? [], (card) => {
        const r = card.getBoundingClientRect();
        return r.left + r.width / 2;
      }),
      x,
    );

  // The strip listens for presses on behalf of its cards, so the cards need no handlers
  // of their own that would change on every render.
  const cardAt = (target: EventTarget) => (target as HTMLElement).closest<HTMLElement>('.scene-card');
  const pointerDown = (e: PointerEvent<HTMLDivElement>) => {
    const card = cardAt(e.target);
    if (e.button !== 0 || !card || (e.target as HTMLElement).closest('button')) return;
    const index = ids.indexOf(card.dataset.scene ?? '');
    if (index < 0) return;
    // Captured from the press on, so its release reaches the strip wherever it happens.
    e.currentTarget.setPointerCapture?.(e.pointerId);
    press.current = { pointerId: e.pointerId, index, x: e.clientX, dragging: false };
  };
  const pointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const p = press.current;
    if (!p || p.pointerId !== e.pointerId) return;
    // A press whose release never arrived (the window lost it) moves nothing.
    if ((e.buttons & 1) === 0) {
      press.current = null;
      setDrag(null);
      return;
    }
    if (!p.dragging) {
      if (Math.abs(e.clientX - p.x) < DRAG_THRESHOLD_PX) return;
      p.dragging = true;
    }
    setDrag({ index: p.index, slot: slotAt(e.clientX) });
  };
  const pointerUp = (e: PointerEvent<HTMLDivElement>) => {
    const p = press.current;
    if (!p || p.pointerId !== e.pointerId) return;
    press.current = null;
    if (p.dragging) {
      const slot = slotAt(e.clientX);
      setDrag(null);
      onMove(p.index, dropTarget(p.index, slot));
      return;
    }
    onCurrent(ids[p.index]);
    setSelection((sel) => clickSelect(sel, ids, p.index, { shift: e.shiftKey, toggle: e.ctrlKey || e.metaKey }));
  };
  const pointerCancel = (e: PointerEvent<HTMLDivElement>) => {
    if (press.current?.pointerId !== e.pointerId) return;
    press.current = null;
    setDrag(null);
  };

  const excluded = (id: string) => project.excluded.has(id);
  const onFlag = useLatestCallback((id: string) => onExclude(buttonTargets(selection, id), !excluded(id)));
  const onFlagOne = useLatestCallback((id: string) => onExclude([id], !excluded(id)));
  const onTime = useLatestCallback((id: string, button: HTMLButtonElement) => {
    const scene = project.scenes.find((s) => s.id === id);
    if (scene) setPopover({ ids: buttonTargets(selection, id), anchor: button.getBoundingClientRect(), ms: sceneDelay(project, scene) });
  });

  return (
    <div className="panel scene-strip" tabIndex={0} ref={panel} onKeyDown={onKeyDown}>
      <div className="panel-head">
        <Tooltip
          className="strip-help-tip"
          text="장면을 끌어서 순서를 바꿀 수 있습니다. 왼쪽 위 '빼기' 를 누르면 그 장면이 GIF 에서 빠지고, 클릭해 고른 뒤 Shift 로 범위, Ctrl 로 여러 개를 고를 수 있습니다. Delete 키로 한 번에 빼고, 휠을 굴리면 옆으로 넘어갑니다."
        >
          <span className="strip-help dim">장면을 끌어서 순서를 바꿀 수 있습니다</span>
        </Tooltip>
        <div className="panel-actions">
          {selected.length > 0 ? (
            <>
              <span className="strip-count">{selected.length}개 선택</span>
              <Tooltip text="고른 장면을 GIF 에서 뺍니다. 파일이 지워지는 건 아니고 이번에 만들 GIF 에만 안 들어갑니다. Delete 키로도 뺄 수 있습니다.">
                <button type="button" className="btn btn-ghost btn-small" onClick={() => onExclude(selected, true)}>
                  빼기
                </button>
              </Tooltip>
              <Tooltip text="뺐던 장면을 GIF 에 다시 넣습니다.">
                <button type="button" className="btn btn-ghost btn-small" onClick={() => onExclude(selected, false)}>
                  다시 넣기
                </button>
              </Tooltip>
            </>
          ) : (
            <>
              <Tooltip text="뺐던 장면을 모두 다시 넣어 처음 상태로 되돌립니다.">
                <button type="button" className="btn btn-ghost btn-small" onClick={() => onExclude(ids, false)}>
                  전부 다시 넣기
                </button>
              </Tooltip>
              <Tooltip text="두 번째, 네 번째 장면을 빼서 장면 수를 절반으로 줄입니다. 움직임이 빨라지고 파일이 가벼워집니다.">
                <button type="button" className="btn btn-ghost btn-small" onClick={() => onExclude(everySecondScene(project), true)}>
                  한 장 걸러 빼기
                </button>
              </Tooltip>
            </>
          )}
        </div>
      </div>
      <div
        className="strip-row"
        ref={row}
        onPointerDown={pointerDown}
        onPointerMove={pointerMove}
        onPointerUp={pointerUp}
        onPointerCancel={pointerCancel}
        onLostPointerCapture={pointerCancel}
        onScroll={measure}
      >
        {shown.before > 0 && <div className="strip-room" style={{ width: shown.before }} />}
        {onPage.map((scene, at) => {
          const i = shown.first + at;
          return (
            <SceneCard
              key={scene.id}
              scene={scene}
              picture={pictureOf(scene)}
              canvasWidth={canvas.width}
              canvasHeight={canvas.height}
              placement={scenePlacement(project, scene.id)}
              ms={sceneDelay(project, scene)}
              stored={storedDelay(sceneDelay(project, scene), format)}
              excluded={excluded(scene.id)}
              selected={selection.ids.has(scene.id)}
              current={scene.id === currentId}
              dragged={drag?.index === i}
              dropBefore={drag?.slot === i}
              dropAfter={drag !== null && drag.slot === ids.length && i === ids.length - 1}
              onFlag={onFlag}
              onFlagOne={onFlagOne}
              onTime={onTime}
            />
          );
        })}
        {shown.after > 0 && <div className="strip-room" style={{ width: shown.after }} />}
      </div>
      {popover && (
        <DelayPopover
          anchor={popover.anchor}
          ms={popover.ms}
          format={format}
          onPick={(ms) => {
            onDelay(popover.ids, ms);
            setPopover(null);
          }}
          onClose={() => setPopover(null)}
        />
      )}
    </div>
  );
}
