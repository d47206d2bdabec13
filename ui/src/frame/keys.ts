import { useEffect, useRef } from 'react';

// Inputs that take no text: the workspace's shortcuts still work while one has focus.
const UNTYPED_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image']);

/** Whether a key press belongs to a text field rather than to the workspace. */
export function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement) return !UNTYPED_INPUTS.has(target.type);
  return target.isContentEditable || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}

/** Whether a dialog is open: it keeps the keys to itself, away from the work behind it. */
export function dialogOpen(): boolean {
  return document.querySelector('[role="dialog"][aria-modal="true"]') !== null;
}

/** Whether a key press may act on the workspace: nobody is typing and no dialog is open. */
export function keyForWorkspace(): boolean {
  return !typingTarget(document.activeElement) && !dialogOpen();
}

// How the focused element got the focus: with a press of the mouse or from the keyboard.
// Browsers cannot tell afterwards (any key press makes a focus "visible"), so it is noted
// when the focus moves.
let pressedLast = false;
let focusByPointer = false;
if (typeof window !== 'undefined') {
  // A press on the control that has the focus already counts too: the hand is on the mouse now.
  window.addEventListener('pointerdown', () => (pressedLast = focusByPointer = true), true);
  window.addEventListener('keydown', () => (pressedLast = false), true);
  window.addEventListener('focusin', () => (focusByPointer = pressedLast), true);
}

/**
 * Whether the focus was brought by the keyboard. A button or box clicked with the mouse
 * keeps the focus too, but its owner's hand is on the mouse: Space then pans or plays,
 * instead of pressing the fit-whole button a second time.
 */
function keyboardFocus(el: HTMLElement): boolean {
  return el !== document.activeElement || !focusByPointer;
}

/**
 * Whether Space belongs to the focused control rather than to the workspace: a field
 * always, a button or box (pressed or ticked by Space) when it was reached by the keyboard.
 */
export function ownsSpace(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (typingTarget(target)) return true;
  return target.closest('button, [role="button"], [role="tab"], input, select, textarea, summary, a[href]') !== null && keyboardFocus(target);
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

/**
 * The letter of a shortcut. With a Korean layout in Hangul mode the key is a jamo ('ㅋ'
 * for Z), so the physical key stands in; a Latin letter is taken as typed, so other
 * layouts keep their own placement.
 */
function shortcutLetter(e: KeyboardEvent): string {
  const key = e.key.toLowerCase();
  if (/^[a-z]$/.test(key)) return key;
  return /^Key[A-Z]$/.test(e.code) ? e.code.slice(3).toLowerCase() : key;
}

/** Ctrl+Z or Command+Z without Shift, any case of the letter. */
export function isUndoKey(e: KeyboardEvent): boolean {
  return (e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && shortcutLetter(e) === 'z';
}

/** Ctrl+Shift+Z, Command+Shift+Z or Ctrl+Y. */
export function isRedoKey(e: KeyboardEvent): boolean {
  const letter = shortcutLetter(e);
  return (e.ctrlKey || e.metaKey) && !e.altKey && ((e.shiftKey && letter === 'z') || (!e.shiftKey && letter === 'y'));
}

export type HistoryStep = 'undo' | 'redo';

/**
 * Undo and redo keys while `active` and the keys are the workspace's; `step` reports
 * whether it went anywhere, and only then is the key's own action suppressed.
 */
export function useHistoryKeys(active: boolean, step: (which: HistoryStep) => boolean): void {
  useWindowKey((e) => {
    if (!active || !keyForWorkspace()) return;
    const which = isUndoKey(e) ? 'undo' : isRedoKey(e) ? 'redo' : null;
    if (which && step(which)) e.preventDefault();
  });
}
