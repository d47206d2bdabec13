import { memo, useMemo, useRef } from 'react';
import { fileUrl } from '../../bridge';
import { cls } from '../../frame/cls';
import { rowOffsets } from '../../frame/listWindow';
import { Tooltip } from '../../frame/Tooltip';
import { useListWindow } from '../../frame/useListWindow';
import { useSmallPictures } from '../../frame/useSmallPictures';
import type { ProjectSource } from '../model/project';

const shown = (s: ProjectSource) => s.thumb !== '' && s.error === undefined;

/** A file's row, and an unreadable file's row with its reason on a line more. */
const ROW_PX = 56;
const ERROR_ROW_PX = 72;
/** The room between two rows. */
const ROW_GAP_PX = 6;
const rowHeight = (s: ProjectSource) => (s.error === undefined ? ROW_PX : ERROR_ROW_PX);

/**
 * Only the rows in view (and a few either side) are on the page, and only they ask for
 * their small pictures once the list is shown: a kept project of hundreds of files would
 * otherwise lay out every row and have the core make a picture for each at start.
 */
export const SourceFileList = memo(function SourceFileList({ sources, onRemove }: { sources: readonly ProjectSource[]; onRemove: (id: string) => void }) {
  const list = useRef<HTMLUListElement>(null);
  const offsets = useMemo(() => rowOffsets(sources.map((s) => rowHeight(s) + ROW_GAP_PX)), [sources]);
  const { shown: range, measure, laidOut } = useListWindow(list, offsets);
  const rows = sources.slice(range.first, range.last);
  // Until it is laid out, the list cannot tell which rows are in view (a hidden workspace's never is).
  const small = useSmallPictures(laidOut ? rows.filter(shown).map((s) => s.thumb) : []);
  return (
    <ul ref={list} className="source-list" onScroll={measure}>
      {range.before > 0 && <li className="source-room" aria-hidden="true" style={{ height: range.before }} />}
      {rows.map((s) => {
        const picture = shown(s) ? small(s.thumb) : null;
        return (
          <li key={s.id} className={cls('source-row', s.error !== undefined && 'is-unreadable')} style={{ height: rowHeight(s) }}>
            {picture ? <img className="source-thumb" src={fileUrl(picture)} alt="" loading="lazy" draggable={false} /> : <span className="source-thumb" />}
            <span className="source-text">
              <span className="source-name">{s.name}</span>
              <span className="source-kind dim">{s.kind === 'gif' ? 'GIF, 장면 ' + s.count + '개' : '사진'}</span>
              {s.error !== undefined && <span className="source-error">{s.error}</span>}
            </span>
            <Tooltip text="이 파일이 만든 장면을 모두 뺍니다. 파일 자체는 지워지지 않습니다.">
              <button type="button" className="btn-sm is-remove" aria-label="목록에서 빼기" onClick={() => onRemove(s.id)}>
                ✕
              </button>
            </Tooltip>
          </li>
        );
      })}
      {range.after > 0 && <li className="source-room" aria-hidden="true" style={{ height: range.after }} />}
    </ul>
  );
});
