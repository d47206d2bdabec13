import { useState } from 'react';
import { createPortal } from 'react-dom';
import { DELAY_PRESETS, MIN_DELAY_MS } from '../model/constants';
import { formatSeconds } from '../model/formatSeconds';
import type { AnimationFormat } from '../model/buildRequest';
import { secondsInput, storedDelay, storedNote } from '../model/player';

export interface DelayPopoverProps {
  /** The time button it belongs to, in window coordinates. */
  anchor: DOMRect;
  /** The current time of the scene whose button opened it. */
  ms: number;
  format: AnimationFormat;
  onPick: (ms: number) => void;
  onClose: () => void;
}

const EDGE = 138;

/** Above the whole page, so the strip's scrolling cannot clip it; a press outside closes it. */
export function DelayPopover({ anchor, ms, format, onPick, onClose }: DelayPopoverProps) {
  const [text, setText] = useState(String(ms / 1000));
  const centre = Math.min(Math.max(anchor.left + anchor.width / 2, EDGE), window.innerWidth - EDGE);
  const typed = (() => {
    const v = secondsInput(text);
    return v === null ? null : Math.max(Math.round(v * 1000), MIN_DELAY_MS);
  })();
  const stored = typed === null ? null : storedDelay(typed, format);
  const apply = () => {
    if (typed !== null) onPick(typed);
  };
  return createPortal(
    <>
      <div className="popover-catcher" onPointerDown={onClose} />
      <div className="delay-popover" role="dialog" aria-label="장면 시간" style={{ left: centre, top: anchor.top - 8 }}>
        <div className="chips delay-chips">
          {DELAY_PRESETS.map((v) => (
            <button key={v} type="button" className="chip chip-small" onClick={() => onPick(Math.max(v, MIN_DELAY_MS))}>
              {formatSeconds(v)}
            </button>
          ))}
        </div>
        <div className="delay-input-row">
          <input
            type="number"
            className="delay-input"
            step="0.1"
            min="0.02"
            autoFocus
            aria-label="장면 시간 (초)"
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') apply();
              else if (e.key === 'Escape') onClose();
            }}
          />
          <span className="dim">초</span>
          <button type="button" className="btn btn-ghost btn-small" onClick={apply}>
            적용
          </button>
        </div>
        {typed !== null && stored !== typed && <p className="delay-note dim">{storedNote(typed, stored!)}</p>}
      </div>
    </>,
    document.body,
  );
}
