import { memo } from 'react';
import { OptionChips } from '../../frame/OptionChips';
import { Tooltip } from '../../frame/Tooltip';
import { ANIMATION_FORMAT_OPTIONS, formatLabel, type AnimationFormat } from '../model/buildRequest';
import { keptScenes, type AnimationProject } from '../model/project';

export interface AnimationExportPanelProps {
  project: AnimationProject;
  onTitle: (title: string) => void;
  format: AnimationFormat;
  onFormat: (format: AnimationFormat) => void;
  busy: string | null;
  done: readonly string[];
  error: string | null;
  onBuild: () => void;
  /** Shown while a build runs: asks the core to stop it. */
  onCancel: (() => void) | null;
  onReveal: (path: string) => void;
}

export const AnimationExportPanel = memo(function AnimationExportPanel({ project, onTitle, format, onFormat, busy, done, error, onBuild, onCancel, onReveal }: AnimationExportPanelProps) {
  const noScenes = project.scenes.length === 0;
  return (
    <div className="panel export-panel">
      <div className="panel-head">
        <h2 className="panel-title">내보내기</h2>
      </div>
      <div className="field">
        <Tooltip text="저장 창이 열릴 때 미리 채워질 이름입니다.">
          <label className="field-title" htmlFor="anim-title">
            파일 이름
          </label>
        </Tooltip>
        <input id="anim-title" type="text" className="text-input" value={project.title} disabled={noScenes} onChange={(e) => onTitle(e.target.value)} />
        <p className="field-note dim">
          {project.title || '새 GIF'}.{format}
        </p>
      </div>
      <div className="field">
        <Tooltip text="GIF 는 어디서나 움직이지만 256색이라 사진 색이 조금 거칠어집니다. WebP 는 색 제한이 없어 사진 색이 그대로 남습니다.">
          <span className="field-title">저장 형식</span>
        </Tooltip>
        <OptionChips options={ANIMATION_FORMAT_OPTIONS} value={format} onChange={onFormat} disabled={busy !== null} />
      </div>
      <button type="button" className="btn btn-primary btn-big" disabled={busy !== null || keptScenes(project).length === 0} onClick={onBuild}>
        {busy ?? formatLabel(format) + ' 내보내기'}
      </button>
      {onCancel && (
        <button type="button" className="btn btn-small anim-cancel" onClick={onCancel}>
          취소
        </button>
      )}
      {done.length > 0 && (
        <div className="result-box ok">
          <p>{done.length}개 내보냈습니다</p>
          <button type="button" className="btn btn-ghost btn-small" onClick={() => onReveal(done[done.length - 1])}>
            파일 위치 열기
          </button>
        </div>
      )}
      {error && <div className="result-box warn">{error}</div>}
    </div>
  );
});
