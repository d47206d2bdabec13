import type { ReactNode } from 'react';
import { cls } from './cls';

export interface EmptyDropPanelProps {
  hovering: boolean;
  icon: ReactNode;
  title: ReactNode;
  sub: ReactNode;
  onPick: () => void;
  busy?: string | null;
  error?: string | null;
}

export function EmptyDropPanel({ hovering, icon, title, sub, onPick, busy, error }: EmptyDropPanelProps) {
  return (
    <div className={cls('panel', 'empty-drop', hovering && 'is-hovering')}>
      <button type="button" className="empty-drop-button" onClick={onPick}>
        <span className="empty-drop-icon">{icon}</span>
        <span className="empty-drop-title">{title}</span>
        <span className="empty-drop-sub">{sub}</span>
      </button>
      <p className="empty-drop-hint">파일을 여기로 끌어다 놓아도 됩니다</p>
      {busy && <p className="empty-drop-busy">{busy}</p>}
      {error && <div className="result-box warn">{error}</div>}
    </div>
  );
}
