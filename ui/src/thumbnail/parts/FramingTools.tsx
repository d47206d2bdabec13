// "자동 맞춤" and "이 맞춤을 전체에 적용": the buttons; the workspace wires their effects.
import { Tooltip } from '../../frame/Tooltip';
import { MAX_MARGIN_PERCENT } from '../model/autoFrame';

export function AutoFrameButton({ disabled, onClick }: { disabled: boolean; onClick: () => void }) {
  return (
    <Tooltip text="배경에서 상품을 찾아, 상품이 한가운데에 여백을 두고 오도록 이 사진의 모든 비율의 틀을 맞춥니다.">
      <button type="button" className="btn btn-small" disabled={disabled} onClick={onClick}>
        자동 맞춤
      </button>
    </Tooltip>
  );
}

export interface FramingBarProps {
  busy: boolean;
  /** Photos to carry the shown framing to: the ticked ones, else all the others. */
  targetCount: number;
  ticked: boolean;
  canApply: boolean;
  canFrame: boolean;
  margin: number;
  insets: boolean;
  note: string | null;
  onFrameAll: () => void;
  onApply: () => void;
  onMargin: (percent: number) => void;
  onInsets: (on: boolean) => void;
}

export function FramingBar(p: FramingBarProps) {
  return (
    <div className="framing-bar">
      <div className="framing-row">
        <Tooltip text="모든 사진에서 상품을 찾아 틀을 한 번에 맞춥니다. 배경이 단색이 아닌 사진은 그대로 둡니다. Ctrl+Z 한 번으로 모두 되돌립니다.">
          <button type="button" className="btn btn-small" disabled={p.busy || !p.canFrame} onClick={p.onFrameAll}>
            전체 자동 맞춤
          </button>
        </Tooltip>
        <Tooltip text="자동 맞춤이 상품 둘레에 남기는 여백입니다. 상품의 긴 변에 대한 비율로, 네 변에 똑같이 둡니다.">
          <label className="framing-margin">
            여백
            <input
              type="number"
              min={0}
              max={MAX_MARGIN_PERCENT}
              step={1}
              value={p.margin}
              onChange={(e) => {
                const n = Math.round(Number(e.target.value));
                if (Number.isFinite(n)) p.onMargin(Math.min(Math.max(n, 0), MAX_MARGIN_PERCENT));
              }}
            />
            %
          </label>
        </Tooltip>
      </div>
      <div className="framing-row">
        <Tooltip
          text={
            p.ticked
              ? `지금 보이는 사진의 틀과 밝기 조절을 체크한 사진 ${p.targetCount}장에 똑같이 적용합니다. 두 사진 모두 상품을 찾았으면 상품을 기준으로 맞춥니다.`
              : `지금 보이는 사진의 틀과 밝기 조절을 나머지 사진 ${p.targetCount}장 모두에 똑같이 적용합니다. 두 사진 모두 상품을 찾았으면 상품을 기준으로 맞춥니다.`
          }
        >
          <button type="button" className="btn btn-small" disabled={p.busy || !p.canApply} onClick={p.onApply}>
            이 맞춤을 전체에 적용
          </button>
        </Tooltip>
        <Tooltip text="켜면 확대 영역도 함께 옮겨 붙입니다.">
          <label className="crop-check">
            <input type="checkbox" checked={p.insets} onChange={(e) => p.onInsets(e.target.checked)} />
            확대 영역도
          </label>
        </Tooltip>
      </div>
      {p.note && (
        <p className="framing-note dim" data-testid="framing-note">
          {p.note}
        </p>
      )}
    </div>
  );
}
