import { memo, useRef, useState, type CSSProperties, type PointerEvent } from 'react';
import { Tooltip } from '../../frame/Tooltip';
import { cls } from '../../frame/cls';
import { scrubIndex } from '../model/player';

export interface PlayerTrackProps {
  times: readonly number[];
  current: number;
  onPick: (index: number) => void;
  onScrubbing: (on: boolean) => void;
}

/** One segment per kept scene, as wide as its share of the time; pressing and moving scrubs. */
export function PlayerTrack({ times, current, onPick, onScrubbing }: PlayerTrackProps) {
  const track = useRef<HTMLDivElement>(null);
  const [pointer, setPointer] = useState<number | null>(null);
  const total = times.reduce((a, b) => a + b, 0);

  const scrub = (e: PointerEvent) => {
    const r = track.current?.getBoundingClientRect();
    if (!r || r.width === 0) return;
    const i = scrubIndex(times, (e.clientX - r.left) / r.width);
    if (i >= 0) onPick(i);
  };
  const end = (e: PointerEvent<HTMLDivElement>) => {
    if (pointer !== e.pointerId) return;
    setPointer(null);
    onScrubbing(false);
  };

  return (
    <Tooltip className="track-tip" text="칸 하나가 장면 하나입니다. 오래 머무는 장면일수록 넓게 보입니다. 눌러서 그 장면으로 넘어갈 수 있습니다.">
      <div
        ref={track}
        className="player-track"
        style={{ '--segments': times.length } as CSSProperties}
        onPointerDown={(e) => {
          if (total <= 0) return;
          e.currentTarget.setPointerCapture?.(e.pointerId);
          setPointer(e.pointerId);
          onScrubbing(true);
          scrub(e);
        }}
        onPointerMove={(e) => {
          if (pointer === e.pointerId) scrub(e);
        }}
        onPointerUp={end}
        onPointerCancel={end}
      >
        {times.map((t, i) => (
          <TrackSegment key={i} time={t} current={i === current} />
        ))}
      </div>
    </Tooltip>
  );
}

// A long project has hundreds of segments; a step of playback changes two of them.
const TrackSegment = memo(function TrackSegment({ time, current }: { time: number; current: boolean }) {
  return <span className={cls('track-seg', current && 'is-current')} style={{ flexGrow: time, flexBasis: 0 }} />;
});
