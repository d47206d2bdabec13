import { useState, type FocusEvent } from 'react';
import { secondsInput } from '../model/player';

export interface CustomValueChipProps {
  unit: string;
  step?: string;
  min?: string;
  onApply: (value: number) => void;
}

/** A chip "직접" that opens an inline number editor in its place. */
export function CustomValueChip({ unit, step = '0.1', min = '0.02', onApply }: CustomValueChipProps) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');

  if (!open) {
    return (
      <button
        type="button"
        className="chip"
        onClick={() => {
          setText('');
          setOpen(true);
        }}
      >
        직접
      </button>
    );
  }

  const apply = () => {
    const value = secondsInput(text);
    if (value === null) return;
    onApply(value);
    setOpen(false);
  };
  const leave = (e: FocusEvent<HTMLSpanElement>) => {
    if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setOpen(false);
  };

  return (
    <span className="custom-chip" onBlur={leave}>
      <input
        type="number"
        className="custom-chip-input"
        step={step}
        min={min}
        autoFocus
        value={text}
        aria-label={'직접 입력 (' + unit + ')'}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') apply();
          else if (e.key === 'Escape') setOpen(false);
        }}
      />
      <span className="dim">{unit}</span>
      <button type="button" className="chip is-on" onClick={apply}>
        적용
      </button>
    </span>
  );
}
