import { memo, useLayoutEffect, useMemo, useRef, type ReactNode } from 'react';
import { ClearAllButton } from '../../frame/ClearAllButton';
import { cls } from '../../frame/cls';
import { Tooltip } from '../../frame/Tooltip';
import { formatFileSize } from '../model/fileSize';
import type { Progress } from '../../bridge';
import { rowOffsets, scrollToReveal } from '../../frame/listWindow';
import { useListWindow } from '../../frame/useListWindow';
import { isReadable, type PhotoEntry } from '../model/photoEntry';
import type { AnimSave } from '../model/settings';
import { useListPictures } from './hooks/useListPictures';

export interface PhotoListPanelProps {
  photos: readonly PhotoEntry[];
  selectedPath: string | null;
  /** The widest and the tallest enabled channel, taken separately. */
  target: { width: number; height: number };
  /** Which picture of an animated photo its row shows. */
  animSave: AnimSave;
  hovering: boolean;
  /** Photos of the latest addition read so far, while it is being read. */
  reading: Progress | null;
  onSelect: (path: string) => void;
  onRemove: (path: string) => void;
  onClear: () => void;
  onAdd: () => void;
  /** Photos ticked to carry a framing to. */
  ticked: readonly string[];
  onTick: (path: string) => void;
  /** The framing tools, under the header. */
  tools: ReactNode;
}

export function readingText(reading: Progress): string {
  return `${reading.done}/${reading.total}장 읽는 중`;
}

/** A photo's row, and a failed photo's row with its reason on up to two more lines. */
const ROW_PX = 58;
const REASON_ROW_PX = 84;
const rowHeight = (p: PhotoEntry) => (p.error ? REASON_ROW_PX : ROW_PX);

export function PhotoListPanel({ photos, selectedPath, target, animSave, hovering, reading, onSelect, onRemove, onClear, onAdd, ticked, onTick, tools }: PhotoListPanelProps) {
  // Only the rows in view (and a few either side) are on the page: a kept session of
  // hundreds of photos would otherwise build, lay out and load pictures for every row at start.
  const list = useRef<HTMLUListElement>(null);
  const offsets = useMemo(() => rowOffsets(photos.map(rowHeight)), [photos]);
  const { shown, measure } = useListWindow(list, offsets);

  // A row reached with ↑ or ↓, or selected by the workspace, comes into view.
  const selectedIndex = useMemo(() => photos.findIndex((p) => p.path === selectedPath), [photos, selectedPath]);
  useLayoutEffect(() => {
    const el = list.current;
    if (!el) return;
    const to = scrollToReveal(offsets, selectedIndex, el.scrollTop, el.clientHeight);
    if (to === null) return;
    el.scrollTop = to;
    measure();
  }, [selectedPath]);

  const rows = photos.slice(shown.first, shown.last);
  const pictureOf = useListPictures(rows, animSave);
  const tickedPaths = useMemo(() => new Set(ticked), [ticked]);

  return (
    <div className={cls('panel', 'photo-list', hovering && 'is-hovering')}>
      <div className="panel-head">
        <h2 className="panel-title">사진 목록</h2>
        <div className="panel-actions">
          <ClearAllButton
            title="사진 목록 비우기"
            tip="목록의 사진을 모두 뺍니다. 사진 파일은 지워지지 않습니다."
            question={
              <>
                <b>사진 {photos.length}장</b>을 목록에서 모두 뺄까요?
              </>
            }
            note="잡아 둔 크롭 영역과 밝기 조절도 함께 사라집니다."
            onClear={onClear}
          />
          <button type="button" className="btn btn-small" onClick={onAdd}>
            + 추가
          </button>
        </div>
      </div>
      {tools}
      {reading && (
        <p className="photo-reading dim" data-testid="photo-reading">
          {readingText(reading)}
        </p>
      )}
      <ul ref={list} className="photo-rows" onScroll={measure}>
        {shown.before > 0 && <li className="photo-rows-room" aria-hidden="true" style={{ height: shown.before }} />}
        {rows.map((p, k) => (
          <PhotoRow
            key={p.path}
            photo={p}
            position={shown.first + k + 1}
            count={photos.length}
            picture={pictureOf(p)}
            selected={p.path === selectedPath}
            small={isReadable(p) && (p.width < target.width || p.height < target.height)}
            target={target}
            ticked={tickedPaths.has(p.path)}
            onSelect={onSelect}
            onRemove={onRemove}
            onTick={onTick}
          />
        ))}
        {shown.after > 0 && <li className="photo-rows-room" aria-hidden="true" style={{ height: shown.after }} />}
      </ul>
    </div>
  );
}

interface PhotoRowProps {
  photo: PhotoEntry;
  /** Where the row stands in the whole list, from 1, and how long the list is: most rows are not on the page. */
  position: number;
  count: number;
  picture: string | null;
  selected: boolean;
  small: boolean;
  target: { width: number; height: number };
  ticked: boolean;
  onSelect: (path: string) => void;
  onRemove: (path: string) => void;
  onTick: (path: string) => void;
}

/** How the row tells how the photo was framed, if it was. */
function FramingBadge({ photo: p }: { photo: PhotoEntry }) {
  if (p.framing === 'auto') {
    return (
      <Tooltip text="자동 맞춤으로 상품에 맞춘 사진입니다.">
        <span className="photo-badge is-auto">자동</span>
      </Tooltip>
    );
  }
  if (p.framing === 'missed') {
    return (
      <Tooltip text="배경이 단색이 아니어서 상품을 찾지 못했습니다. 틀은 그대로 두었습니다.">
        <span className="photo-badge is-missed">못 맞춤</span>
      </Tooltip>
    );
  }
  if (Object.keys(p.crops).length === 0) return null;
  return (
    <Tooltip text="직접 맞춘 사진입니다.">
      <span className="photo-badge">직접</span>
    </Tooltip>
  );
}

// Rows stay the same objects while another photo is edited, so a long list is not redrawn on every crop move.
const PhotoRow = memo(function PhotoRow({ photo: p, position, count, picture, selected, small, target, ticked, onSelect, onRemove, onTick }: PhotoRowProps) {
  const readable = isReadable(p);
  return (
    <li
      className={cls('photo-row', !readable && 'is-unreadable', selected && 'is-selected')}
      style={{ height: rowHeight(p) }}
      aria-posinset={position}
      aria-setsize={count}
      data-path={p.path}
      onClick={() => onSelect(p.path)}
    >
      <input
        type="checkbox"
        className="photo-tick"
        aria-label="맞춤을 적용할 사진으로 고르기"
        checked={ticked}
        disabled={!readable}
        onClick={(e) => e.stopPropagation()}
        onChange={() => onTick(p.path)}
      />
      {readable && picture ? <img className="photo-thumb" src={picture} alt="" loading="lazy" decoding="async" draggable={false} /> : <span className="photo-thumb" />}
      <div className="photo-text">
        <span className="photo-name" title={p.name}>
          {p.name}
        </span>
        <span className="photo-meta">{readable ? `${p.width}×${p.height}, ${formatFileSize(p.fileSize)}` : '읽기 실패'}</span>
        {p.error && (
          <Tooltip text={p.error} className="photo-reason-tip">
            <span className="photo-reason" data-testid="photo-reason">
              {p.error}
            </span>
          </Tooltip>
        )}
      </div>
      {readable && <FramingBadge photo={p} />}
      {p.animated && (
        <Tooltip text={`움직이는 GIF 사진입니다 (${p.frameCount}장면). 움직임을 살릴지는 내보내기의 '움직이는 사진' 에서 고릅니다.`}>
          <span className="photo-badge">GIF</span>
        </Tooltip>
      )}
      {small && (
        <Tooltip text={`원본이 목표 크기(${target.width}×${target.height})보다 작아 확대 저장됩니다. 화질이 떨어질 수 있어요.`}>
          <span className="photo-badge is-warn">⚠️</span>
        </Tooltip>
      )}
      <button
        type="button"
        className="btn-sm is-remove"
        aria-label="목록에서 빼기"
        onClick={(e) => {
          e.stopPropagation();
          onRemove(p.path);
        }}
      >
        ✕
      </button>
    </li>
  );
});
