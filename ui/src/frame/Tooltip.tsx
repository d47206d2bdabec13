import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { cls } from './cls';
import { placeTooltip, splitTipLines, tipMaxWidth, type TipPlacement, type TriggerRect } from './tooltipLayout';

export function Tooltip({ text, children, className }: { text: string; children: ReactNode; className?: string }) {
  const anchor = useRef<HTMLSpanElement>(null);
  const [trigger, setTrigger] = useState<TriggerRect | null>(null);
  const lines = useMemo(() => splitTipLines(text), [text]);

  const show = () => {
    const r = anchor.current?.getBoundingClientRect();
    if (r) setTrigger({ left: r.left, top: r.top, width: r.width, height: r.height });
  };

  return (
    <span ref={anchor} className={cls('tip-anchor', className)} onPointerEnter={show} onPointerLeave={() => setTrigger(null)}>
      {children}
      {trigger && lines.length > 0 && <TipBox lines={lines} trigger={trigger} />}
    </span>
  );
}

function TipBox({ lines, trigger }: { lines: string[]; trigger: TriggerRect }) {
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<TipPlacement | null>(null);

  // Laid out hidden first, so the real width and height decide where it goes.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    setPlace(placeTooltip(trigger, r.width, r.height, window.innerWidth));
  }, [trigger, lines]);

  return createPortal(
    <div
      ref={box}
      role="tooltip"
      className="tip-box"
      data-placement={place ? (place.below ? 'below' : 'above') : undefined}
      style={{
        left: place ? place.left : 0,
        top: place ? place.top : 0,
        maxWidth: tipMaxWidth(window.innerWidth),
        visibility: place ? 'visible' : 'hidden',
      }}
    >
      {lines.map((line, i) => (
        <div key={i} className="tip-line">
          {line}
        </div>
      ))}
    </div>,
    document.body,
  );
}
