import { DragNumber } from '../../frame/DragNumber';
import { Tooltip } from '../../frame/Tooltip';
import { sliderToZoom, zoomToSlider, ZOOM_SLIDER_STEPS } from '../model/placement';

export function SceneZoomControl({ zoom, onChange }: { zoom: number; onChange: (zoom: number) => void }) {
  return (
    <Tooltip text="사진을 키우고 줄입니다. 막대를 끌거나 숫자를 좌우로 끌면 됩니다. 그림 위에서 마우스 휠을 굴려도 같습니다.">
      <span className="zoom-control">
        <input
          type="range"
          className="zoom-slider"
          min={0}
          max={ZOOM_SLIDER_STEPS}
          step={1}
          value={zoomToSlider(zoom)}
          aria-label="사진 배율"
          onChange={(e) => onChange(sliderToZoom(Number(e.target.value)))}
        />
        <DragNumber
          label="사진 배율"
          value={zoom * 100}
          min={20}
          max={800}
          perPixel={1}
          format={(v) => Math.round(v) + '%'}
          onChange={(v) => onChange(v / 100)}
        />
      </span>
    </Tooltip>
  );
}
