import { memo } from 'react';
import { cls } from '../../frame/cls';
import { Tooltip } from '../../frame/Tooltip';
import { useSmallPictures } from '../../frame/useSmallPictures';
import type { ProjectSource } from '../model/project';

const shown = (s: ProjectSource) => s.thumb !== '' && s.error === undefined;

// Rows show small copies of the previews, so the list's memory stays small however long the project.
export const SourceFileList = memo(function SourceFileList({ sources, onRemove }: { sources: readonly ProjectSource[]; onRemove: (id: string) => void }) {
  const small = useSmallPictures(sources.filter(shown).map((s) => s.thumb));
  return (
    <ul className="source-list">
      {sources.map((s) => {
        const picture = shown(s) ? small(s.thumb) : null;
        return (
          <li key={s.id} className={cls('source-row', s.error !== undefined && 'is-unreadable')}>
            {picture ? <img className="source-thumb" src={picture} alt="" loading="lazy" draggable={false} /> : <span className="source-thumb" />}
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
    </ul>
  );
});
