import { cls } from '../../frame/cls';
import { Tooltip } from '../../frame/Tooltip';
import { fitCrop, previewPlacement } from '../model/crop';
import type { PhotoEntry } from '../model/photoEntry';
import type { ChannelPreset } from '../model/presets';
import { ratioKey } from '../model/ratio';
import { cardSize, type SizeAnswer } from '../model/sizeEstimate';
import { ZoomPatchView } from './ZoomPatchView';

export const PREVIEW_WIDTH = 118;

/** The card's box: 118 wide for ratios of 1 or more, else narrower; height from the ratio. */
export function previewBoxSize(ratio: number): { width: number; height: number } {
  const width = ratio >= 1 ? PREVIEW_WIDTH : Math.round(PREVIEW_WIDTH * ratio);
  return { width, height: Math.round(width / ratio) };
}

export interface PreviewStripProps {
  photo: PhotoEntry;
  src: string;
  channels: readonly ChannelPreset[];
  activeKey: string | null;
  padColor: string;
  filter?: string;
  /** The estimated file size per channel; absent while it is being worked out. */
  sizeOf?: (channel: ChannelPreset) => SizeAnswer | undefined;
  onPick: (key: string) => void;
}

export function PreviewStrip({ photo, src, channels, activeKey, padColor, filter, sizeOf, onPick }: PreviewStripProps) {
  return (
    <div className="preview-strip">
      {channels.map((c) => {
        const key = ratioKey(c.width, c.height);
        const ratio = c.width / c.height;
        const crop = photo.crops[key] ?? fitCrop(photo.width, photo.height, ratio);
        const box = previewBoxSize(ratio);
        const place = previewPlacement(crop, photo.width, photo.height, box.width);
        const scale = box.width / crop.w;
        const isActive = key === activeKey;
        const size = cardSize(sizeOf?.(c), c.maxBytes);
        const pickTip = isActive ? '지금 이 모양을 조절하고 있습니다.' : `클릭하면 ${c.name} 모양(${key})을 조절합니다.`;
        return (
          <Tooltip key={c.id} text={size?.tip ? `${size.tip} ${pickTip}` : pickTip}>
            <button
              type="button"
              className={cls('preview-card', isActive && 'is-active', size?.over && 'is-over')}
              data-key={key}
              data-channel={c.id}
              onClick={() => onPick(key)}
            >
              <span className="preview-box" style={{ width: box.width, height: box.height, background: padColor }}>
                <img src={src} alt="" draggable={false} style={{ ...place, filter }} />
                {photo.zooms?.map((z, i) => (
                  <ZoomPatchView key={i} src={src} width={photo.width} height={photo.height} patch={z} scale={scale} originX={crop.x} originY={crop.y} filter={filter} />
                ))}
              </span>
              <span className="preview-name">{c.name}</span>
              <span className="preview-size dim">
                {c.width}×{c.height}
              </span>
              <span className={cls('preview-bytes', !size?.over && 'dim')}>
                {size ? (size.over ? `${size.text} · 용량 초과` : size.text) : '\u00a0'}
              </span>
            </button>
          </Tooltip>
        );
      })}
    </div>
  );
}
