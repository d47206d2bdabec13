import type { ReactNode } from 'react';
import { cls } from './cls';
import { Tooltip } from './Tooltip';

export interface IconButtonProps {
  tip: string;
  label: string;
  icon: ReactNode;
  disabled?: boolean;
  on?: boolean;
  open?: boolean;
  onClick?: () => void;
}

export function IconButton({ tip, label, icon, disabled, on, open, onClick }: IconButtonProps) {
  return (
    <Tooltip text={tip}>
      <button
        type="button"
        className={cls('btn', 'btn-icon', on && 'is-on', open && 'is-open')}
        aria-label={label}
        aria-pressed={on ?? undefined}
        disabled={disabled}
        onClick={onClick}
      >
        {icon}
      </button>
    </Tooltip>
  );
}
