import { useEffect, useRef } from 'react';

/** Whether a key press belongs to a text field rather than to the workspace. */
export function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}

/** Whether Space belongs to the focused control (it presses a button, ticks a box) rather than to the workspace. */
export function ownsSpace(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return typingTarget(target) || target.closest('button, [role="button"], [role="tab"], input, select, textarea, summary, a[href]') !== null;
}

/** A window key listener that always calls the latest handler; capture phase when asked. */
export function useWindowKey(handler: (e: KeyboardEvent) => void, capture = false): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    const listener = (e: KeyboardEvent) => latest.current(e);
    window.addEventListener('keydown', listener, capture);
    return () => window.removeEventListener('keydown', listener, capture);
  }, [capture]);
}

/** Ctrl+Z or Command+Z without Shift, any case of the letter. */
export function isUndoKey(e: KeyboardEvent): boolean {
  return (e.ctrlKey || e.metaKey) && !e.shiftKey && e.key.toLowerCase() === 'z';
}

/** Ctrl+Shift+Z, Command+Shift+Z or Ctrl+Y. */
export function isRedoKey(e: KeyboardEvent): boolean {
  const key = e.key.toLowerCase();
  return (e.ctrlKey || e.metaKey) && ((e.shiftKey && key === 'z') || (!e.shiftKey && key === 'y'));
}
