import { Tooltip } from '../../frame/Tooltip';
import type { Size } from '../model/constants';
import { autoSize, isAutoSize, setSize, type AnimationProject } from '../model/project';
import type { ProjectChange } from './hooks/useProjectStore';

const SIZE_TIP =
  "만들 GIF 의 가로세로 크기입니다. 비워 두면 첫 장면 크기에 맞춥니다 (너무 크면 긴 변 1280 까지 줄입니다). 사진 비율이 이 크기와 다르면 여백이 생기는데, 재생칸의 '영역 벗어나기' 를 켜고 사진을 키워 채울 수 있습니다.";

/** What a typed side becomes: a whole number, 0 (automatic) for anything unreadable. */
export function typedSide(text: string): number {
  const v = Number(text);
  return Math.max(0, Number.isFinite(v) ? Math.round(v) : 0);
}

export function CanvasSizeField({ project, edit }: { project: AnimationProject; edit: (change: ProjectChange, tag?: string) => void }) {
  const automatic = isAutoSize(project);
  const auto = autoSize(project);
  const side = (key: keyof Size, label: string) => (
    <input
      type="number"
      className="size-input"
      min={1}
      aria-label={label}
      value={project.size[key] === 0 ? '' : project.size[key]}
      placeholder={String(auto[key])}
      onChange={(e) => {
        const v = typedSide(e.target.value);
        edit((p) => setSize(p, { ...p.size, [key]: v }), 'size');
      }}
    />
  );
  return (
    <div className="field">
      <div className="field-head">
        <Tooltip text={SIZE_TIP}>
          <span className="field-title">GIF 크기</span>
        </Tooltip>
        <button
          type="button"
          className={'chip chip-small' + (automatic ? ' is-on' : '')}
          disabled={automatic}
          onClick={() => edit((p) => setSize(p, { width: 0, height: 0 }))}
        >
          자동
        </button>
      </div>
      <div className="size-row">
        {side('width', '가로')}
        <span className="dim">×</span>
        {side('height', '세로')}
      </div>
      {automatic && <p className="field-note dim">비워 두면 첫 장면 크기로 만듭니다</p>}
    </div>
  );
}
