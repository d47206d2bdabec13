// The crop commands of the editor header; the workspace wires their effects.
import { AxisCentreIcon, FitIcon } from '../../frame/icons';
import { IconButton } from '../../frame/IconButton';
import { Tooltip } from '../../frame/Tooltip';

export function CentreButtons({ disabled, onCentre }: { disabled: boolean; onCentre: (axis: 'x' | 'y') => void }) {
  return (
    <>
      <IconButton
        label="가로 가운데 정렬"
        tip="틀을 사진의 좌우 한가운데로 옮깁니다. 크기는 그대로입니다."
        icon={<AxisCentreIcon axis="x" />}
        disabled={disabled}
        onClick={() => onCentre('x')}
      />
      <IconButton
        label="세로 가운데 정렬"
        tip="틀을 사진의 위아래 한가운데로 옮깁니다. 크기는 그대로입니다."
        icon={<AxisCentreIcon axis="y" />}
        disabled={disabled}
        onClick={() => onCentre('y')}
      />
    </>
  );
}

export function FitWholeButton({ disabled, on, onClick }: { disabled: boolean; on: boolean; onClick: () => void }) {
  return (
    <IconButton
      label={on ? '맞추기 전 크기로 되돌리기' : '사진 전체 맞추기'}
      tip={
        on
          ? '맞추기 전 크기로 되돌립니다.'
          : "사진 전체가 틀 안에 들어가도록 틀을 한 번에 키웁니다. 남는 자리는 여백색으로 채워지고, '영역 벗어나기' 도 함께 켜집니다. 한 번 더 누르면 원래 크기로 돌아갑니다."
      }
      icon={<FitIcon />}
      on={on}
      disabled={disabled}
      onClick={onClick}
    />
  );
}

export function AllowOutsideCheck({ checked, onChange }: { checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <Tooltip text="켜면 크롭 틀을 사진 밖으로 끌어낼 수 있고, 삐져나온 자리는 왼쪽에서 고른 색으로 채워집니다. 끄면 사진 안에서만 움직입니다.">
      <label className="crop-check">
        <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
        영역 벗어나기
      </label>
    </Tooltip>
  );
}

export function ResetCropButton({ disabled, onClick }: { disabled: boolean; onClick: () => void }) {
  return (
    <Tooltip text="사진을 꽉 채운 처음 상태로 되돌립니다.">
      <button type="button" className="btn btn-small" disabled={disabled} onClick={onClick}>
        ↺ 초기화
      </button>
    </Tooltip>
  );
}
