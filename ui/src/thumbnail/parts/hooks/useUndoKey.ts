import { useEffect, useRef } from 'react';
import { isTypingTarget } from './typing';

/**
 * Ctrl+Z (or the Meta key) without Shift, while `active` and not typing, calls `undo`;
 * the key's default action is suppressed only when `undo` reports it undid something.
 */
export function useUndoKey(active: boolean, undo: () => boolean): void {
  const latest = useRef(undo);
  latest.current = undo;
  useEffect(() => {
    if (!active) return;
    const down = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.shiftKey || (e.key.toLowerCase() !== 'z' && e.code !== 'KeyZ')) return;
      if (isTypingTarget(document.activeElement)) return;
      if (latest.current()) e.preventDefault();
    };
    window.addEventListener('keydown', down);
    return () => window.removeEventListener('keydown', down);
  }, [active]);
}
