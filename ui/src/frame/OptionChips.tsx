import { cls } from './cls';

export interface ChipOption<V> {
  value: V;
  label: string;
}

export interface OptionChipsProps<V> {
  options: readonly ChipOption<V>[];
  value: V;
  onChange: (value: V) => void;
  disabled?: boolean;
}

export function OptionChips<V extends string | number>({ options, value, onChange, disabled }: OptionChipsProps<V>) {
  return (
    <div className="chips" role="group">
      {options.map((o) => (
        <button
          key={String(o.value)}
          type="button"
          className={cls('chip', o.value === value && 'is-on')}
          aria-pressed={o.value === value}
          disabled={disabled}
          onClick={() => onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}
