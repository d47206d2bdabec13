import { memo } from 'react';
import { cls } from '../../frame/cls';
import { Tooltip } from '../../frame/Tooltip';
import { DELAY_PRESETS } from '../model/constants';
import { formatSeconds } from '../model/formatSeconds';
import { commonDelay, resetDelays, setAllDelays, type AnimationProject } from '../model/project';
import type { ProjectChange } from './hooks/useProjectStore';
import { CanvasSizeField } from './CanvasSizeField';
import { CustomValueChip } from './CustomValueChip';

export const AnimationOptionsPanel = memo(function AnimationOptionsPanel({ project, edit }: { project: AnimationProject; edit: (change: ProjectChange, tag?: string) => void }) {
  const common = commonDelay(project);
  return (
    <div className="panel options-panel">
      <div className="panel-head">
        <h2 className="panel-title">옵션</h2>
      </div>
      <div className="field">
        <div className="field-head">
          <Tooltip text="한 장이 화면에 머무는 시간입니다. 여기서 고른 시간은 목록에 있는 파일 전부에 적용됩니다. 한 장만 바꾸려면 가운데 프레임에서 시간을 누르세요.">
            <span className="field-title">
              한 장당 시간 <span className="field-aside">(목록 전체에 적용)</span>
            </span>
          </Tooltip>
          <Tooltip text="바꾼 시간을 모두 버리고 파일에 원래 들어 있던 시간으로 되돌립니다.">
            <button type="button" className="chip chip-small" disabled={project.delays.size === 0} onClick={() => edit(resetDelays)}>
              ↺ 초기화
            </button>
          </Tooltip>
        </div>
        <div className="chips">
          {DELAY_PRESETS.map((ms) => (
            <button
              key={ms}
              type="button"
              className={cls('chip', common === ms && 'is-on')}
              aria-pressed={common === ms}
              onClick={() => edit((p) => setAllDelays(p, ms))}
            >
              {formatSeconds(ms)}
            </button>
          ))}
          <CustomValueChip unit="초" onApply={(v) => edit((p) => setAllDelays(p, Math.round(v * 1000)))} />
        </div>
      </div>
      {project.scenes.length > 0 && <CanvasSizeField project={project} edit={edit} />}
    </div>
  );
});
