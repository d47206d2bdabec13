import { useEffect, useState } from 'react';
import { dialogOpen, ownsSpace } from '../../../frame/keys';

/**
 * Whether Space is held down for panning. A Space that belongs to the focused control (a
 * field, a box to tick, a button to press) or to an open dialog does not count.
 */
export function useSpaceHeld(): boolean {
  const [held, setHeld] = useState(false);
  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      if (e.code !== 'Space' || e.repeat || ownsSpace(document.activeElement) || dialogOpen()) return;
      e.preventDefault();
      setHeld(true);
    };
    const up = (e: KeyboardEvent) => {
      if (e.code === 'Space') setHeld(false);
    };
    const lost = () => setHeld(false);
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    window.addEventListener('blur', lost);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
      window.removeEventListener('blur', lost);
    };
  }, []);
  return held;
}
