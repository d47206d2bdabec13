import { useEffect, useRef } from 'react';
import { keyForWorkspace } from '../../../frame/keys';

/** ↑ and ↓, while `active` and the keys are the workspace's, move the selection by one row. */
export function useListKeys(active: boolean, move: (step: -1 | 1) => void): void {
  const latest = useRef(move);
  latest.current = move;
  useEffect(() => {
    if (!active) return;
    const down = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
      if (!keyForWorkspace()) return;
      e.preventDefault();
      latest.current(e.key === 'ArrowUp' ? -1 : 1);
    };
    window.addEventListener('keydown', down);
    return () => window.removeEventListener('keydown', down);
  }, [active]);
}
