import { useEffect, useRef, useState } from 'react';
import { onDragDrop } from '../bridge';
import { fileDropStep } from './fileDrops';

/**
 * Subscribes once to the host's file drag-and-drop events; the drop action, the accepted
 * extensions and the active flag are read at each event, so the latest ones apply.
 * Returns whether files are being dragged over the window.
 */
export function watchFileDrops(
  onDrop: (paths: string[]) => void,
  extensions: readonly string[],
  active: boolean,
): boolean {
  const [hovering, setHovering] = useState(false);
  const latest = useRef({ onDrop, extensions, active });
  useEffect(() => {
    latest.current = { onDrop, extensions, active };
  });

  useEffect(
    () =>
      onDragDrop((event) => {
        const { onDrop, extensions, active } = latest.current;
        if (!active) return;
        const step = fileDropStep(event, extensions);
        setHovering(step.hovering);
        if (step.accepted.length > 0) onDrop(step.accepted);
      }),
    [],
  );

  // Events are ignored while inactive, so the leave that would clear hovering may never
  // be seen; a hidden workspace must not come back with a stale highlight.
  useEffect(() => {
    if (!active) setHovering(false);
  }, [active]);

  return hovering;
}
