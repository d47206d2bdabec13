import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useSpaceHeld } from './useSpaceHeld';
import { useUndoKey } from './useUndoKey';

afterEach(cleanup);

function press(init: KeyboardEventInit): KeyboardEvent {
  const e = new KeyboardEvent('keydown', { cancelable: true, bubbles: true, ...init });
  act(() => void window.dispatchEvent(e));
  return e;
}

function UndoProbe({ active, undo }: { active: boolean; undo: () => boolean }) {
  useUndoKey(active, undo);
  return <input aria-label="field" />;
}

describe('useUndoKey', () => {
  it('Ctrl+Z undoes and suppresses the default only when something was undone', () => {
    const undo = vi.fn().mockReturnValueOnce(true).mockReturnValueOnce(false);
    render(<UndoProbe active undo={undo} />);
    expect(press({ key: 'z', code: 'KeyZ', ctrlKey: true }).defaultPrevented).toBe(true);
    expect(press({ key: 'z', code: 'KeyZ', metaKey: true }).defaultPrevented).toBe(false);
    expect(undo).toHaveBeenCalledTimes(2);
  });

  it('ignores Shift, plain Z, an inactive workspace and typing', () => {
    const undo = vi.fn(() => true);
    const { rerender, getByLabelText } = render(<UndoProbe active undo={undo} />);
    press({ key: 'Z', code: 'KeyZ', ctrlKey: true, shiftKey: true });
    press({ key: 'z', code: 'KeyZ' });
    getByLabelText('field').focus();
    press({ key: 'z', code: 'KeyZ', ctrlKey: true });
    getByLabelText('field').blur();
    rerender(<UndoProbe active={false} undo={undo} />);
    press({ key: 'z', code: 'KeyZ', ctrlKey: true });
    expect(undo).not.toHaveBeenCalled();
  });
});

function SpaceProbe() {
  return (
    <>
      <output>{useSpaceHeld() ? 'held' : 'free'}</output>
      <input aria-label="name" />
      <input type="checkbox" aria-label="box" />
    </>
  );
}

describe('useSpaceHeld', () => {
  it('Space held, released, and lost with the window focus; not while typing', () => {
    const { getByText, getByLabelText } = render(<SpaceProbe />);
    expect(press({ key: ' ', code: 'Space' }).defaultPrevented).toBe(true);
    getByText('held');
    act(() => void window.dispatchEvent(new KeyboardEvent('keyup', { code: 'Space' })));
    getByText('free');
    press({ key: ' ', code: 'Space' });
    act(() => void window.dispatchEvent(new Event('blur')));
    getByText('free');
    getByLabelText('name').focus();
    expect(press({ key: ' ', code: 'Space' }).defaultPrevented).toBe(false);
    getByText('free');
    getByLabelText('box').focus();
    press({ key: ' ', code: 'Space' });
    getByText('held');
  });

  it('an auto-repeat does not count as a new press', () => {
    const { getByText } = render(<SpaceProbe />);
    press({ key: ' ', code: 'Space', repeat: true });
    getByText('free');
  });
});
