import { useRef, type KeyboardEvent, type PointerEvent } from 'react';
import { clamp, dragValue, keyDirection } from './dragNumberMath';

export interface DragNumberProps {
  value: number;
  min: number;
  max: number;
  perPixel?: number;
  step?: number;
  format?: (value: number) => string;
  onStart?: () => void;
  onChange: (value: number) => void;
  label: string;
  className?: string;
}

export function DragNumber({ value, min, max, perPixel = 1, step, format, onStart, onChange, label, className }: DragNumberProps) {
  const drag = useRef<{ pointerId: number; x: number; value: number } | null>(null);
  const keyStep = step ?? perPixel * 10;

  const end = (e: PointerEvent<HTMLSpanElement>) => {
    if (!drag.current || drag.current.pointerId !== e.pointerId) return;
    drag.current = null;
    if (e.currentTarget.hasPointerCapture?.(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
  };

  return (
    <span
      role="slider"
      tabIndex={0}
      aria-label={label}
      aria-valuenow={Math.round(value)}
      aria-valuemin={min}
      aria-valuemax={max}
      className={'drag-number' + (className ? ' ' + className : '')}
      onPointerDown={(e) => {
        e.currentTarget.setPointerCapture?.(e.pointerId);
        drag.current = { pointerId: e.pointerId, x: e.clientX, value };
        onStart?.();
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (!d || d.pointerId !== e.pointerId) return;
        onChange(dragValue(d.value, d.x, e.clientX, perPixel, min, max));
      }}
      onPointerUp={end}
      onPointerCancel={end}
      onLostPointerCapture={end}
      onKeyDown={(e: KeyboardEvent<HTMLSpanElement>) => {
        const dir = keyDirection(e.key);
        if (dir === 0) return;
        e.preventDefault();
        onStart?.();
        onChange(clamp(value + dir * keyStep, min, max));
      }}
    >
      {format ? format(value) : Math.round(value)}
    </span>
  );
}
