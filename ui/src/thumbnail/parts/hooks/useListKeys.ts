import { useEffect, useRef } from 'react';
import { isTypingTarget } from './typing';

/** ↑ and ↓, while `active` and not typing, move the selection by one row. */
export function useListKeys(active: boolean, move: (step: -1 | 1) => void): void {
  const latest = useRef(move);
  latest.current = move;
  useEffect(() => {
    if (!active) return;
    const down = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
      if (isTypingTarget(document.activeElement)) return;
      e.preventDefault();
      latest.current(e.key === 'ArrowUp' ? -1 : 1);
    };
    window.addEventListener('keydown', down);
    return () => window.removeEventListener('keydown', down);
  }, [active]);
}
