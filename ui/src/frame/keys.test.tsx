import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Modal } from './Modal';
import { isRedoKey, isUndoKey, keyForWorkspace, ownsSpace, typingTarget, useHistoryKeys, type HistoryStep } from './keys';

afterEach(cleanup);

function press(init: KeyboardEventInit, target: EventTarget = document.activeElement ?? window): KeyboardEvent {
  const e = new KeyboardEvent('keydown', { cancelable: true, bubbles: true, ...init });
  act(() => void target.dispatchEvent(e));
  return e;
}

describe('the typing rule both workspaces use', () => {
  it.each([
    ['<input>', true],
    ['<input type="number">', true],
    ['<input type="search">', true],
    ['<textarea></textarea>', true],
    ['<select></select>', true],
    ['<div contenteditable="true"></div>', true],
    ['<input type="checkbox">', false],
    ['<input type="radio">', false],
    ['<input type="range">', false],
    ['<input type="color">', false],
    ['<button></button>', false],
    ['<div></div>', false],
  ])('%s is typing: %s', (html, typing) => {
    document.body.innerHTML = html;
    const el = document.body.firstElementChild!;
    // jsdom leaves isContentEditable undefined; the attribute says it here.
    if (el.getAttribute('contenteditable')) Object.defineProperty(el, 'isContentEditable', { value: true });
    expect(typingTarget(el)).toBe(typing);
  });

  it.each([
    ['<input type="checkbox">', true],
    ['<button></button>', true],
    ['<div role="button" tabindex="0"></div>', true],
    ['<div tabindex="0"></div>', false],
  ])('Space belongs to a focused %s: %s', (html, owns) => {
    document.body.innerHTML = html;
    const el = document.body.firstElementChild as HTMLElement;
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab' }));
    el.focus();
    expect(ownsSpace(el)).toBe(owns);
  });

  it('Space belongs to a button or box focused by the keyboard, not to one clicked with the mouse', () => {
    document.body.innerHTML = '<button></button><input type="checkbox"><input>';
    const [button, box, field] = [...document.body.children] as HTMLElement[];
    const click = (el: HTMLElement) => {
      el.dispatchEvent(new Event('pointerdown', { bubbles: true }));
      el.focus();
    };
    click(button);
    expect(ownsSpace(button)).toBe(false);
    click(box);
    expect(ownsSpace(box)).toBe(false);
    // A field takes Space as text however it was focused.
    click(field);
    expect(ownsSpace(field)).toBe(true);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab' }));
    button.focus();
    expect(ownsSpace(button)).toBe(true);
    // Reached by Tab, then clicked: the focus stays, the hand is on the mouse.
    button.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(ownsSpace(button)).toBe(false);
  });
});

describe('shortcut letters', () => {
  it.each<[KeyboardEventInit, boolean, boolean]>([
    [{ key: 'z', code: 'KeyZ', ctrlKey: true }, true, false],
    [{ key: 'Z', code: 'KeyZ', metaKey: true }, true, false],
    [{ key: 'ㅋ', code: 'KeyZ', ctrlKey: true }, true, false],
    [{ key: 'Z', code: 'KeyZ', ctrlKey: true, shiftKey: true }, false, true],
    [{ key: 'y', code: 'KeyY', ctrlKey: true }, false, true],
    [{ key: 'ㅛ', code: 'KeyY', ctrlKey: true }, false, true],
    // A layout that puts Z elsewhere: the letter typed counts, not the key's place.
    [{ key: 'w', code: 'KeyZ', ctrlKey: true }, false, false],
    [{ key: 'z', code: 'KeyZ' }, false, false],
    [{ key: 'z', code: 'KeyZ', ctrlKey: true, altKey: true }, false, false],
  ])('%j: undo %s, redo %s', (init, undo, redo) => {
    const e = new KeyboardEvent('keydown', init);
    expect([isUndoKey(e), isRedoKey(e)]).toEqual([undo, redo]);
  });
});

function HistoryProbe({ active, step, dialog }: { active: boolean; step: (which: HistoryStep) => boolean; dialog?: boolean }) {
  useHistoryKeys(active, step);
  return (
    <>
      <input aria-label="field" />
      <input type="checkbox" aria-label="box" />
      {dialog && (
        <Modal title="대화상자" onClose={() => undefined}>
          <button type="button">확인</button>
        </Modal>
      )}
    </>
  );
}

describe('undo and redo keys', () => {
  it('step, and suppress the key only when the step went somewhere', () => {
    const step = vi.fn().mockReturnValueOnce(true).mockReturnValueOnce(false).mockReturnValueOnce(true);
    render(<HistoryProbe active step={step} />);
    expect(press({ key: 'z', code: 'KeyZ', ctrlKey: true }).defaultPrevented).toBe(true);
    expect(press({ key: 'z', code: 'KeyZ', ctrlKey: true, shiftKey: true }).defaultPrevented).toBe(false);
    expect(press({ key: 'y', code: 'KeyY', ctrlKey: true }).defaultPrevented).toBe(true);
    expect(step.mock.calls).toEqual([['undo'], ['redo'], ['redo']]);
  });

  it('work with a ticked box focused, not while typing, in a hidden workspace or behind a dialog', () => {
    const step = vi.fn(() => true);
    const { rerender, getByLabelText } = render(<HistoryProbe active step={step} />);
    getByLabelText('box').focus();
    press({ key: 'z', code: 'KeyZ', ctrlKey: true });
    expect(step).toHaveBeenCalledTimes(1);
    getByLabelText('field').focus();
    press({ key: 'z', code: 'KeyZ', ctrlKey: true });
    getByLabelText('field').blur();
    rerender(<HistoryProbe active step={step} dialog />);
    expect(keyForWorkspace()).toBe(false);
    press({ key: 'z', code: 'KeyZ', ctrlKey: true });
    press({ key: 'z', code: 'KeyZ', ctrlKey: true }, window);
    rerender(<HistoryProbe active={false} step={step} />);
    press({ key: 'z', code: 'KeyZ', ctrlKey: true });
    expect(step).toHaveBeenCalledTimes(1);
  });
});

describe('a dialog holds the keys', () => {
  it('takes focus when it opens, closes on Escape, and gives focus back', () => {
    const close = vi.fn();
    const { getByText, rerender } = render(<button type="button">열기</button>);
    getByText('열기').focus();
    rerender(
      <>
        <button type="button">열기</button>
        <Modal title="t" onClose={close} />
      </>,
    );
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.contains(document.activeElement)).toBe(true);
    press({ key: 'Escape' });
    expect(close).toHaveBeenCalledTimes(1);
    rerender(<button type="button">열기</button>);
    expect(document.activeElement).toBe(getByText('열기'));
  });
});
