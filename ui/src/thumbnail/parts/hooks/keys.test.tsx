import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { useSpaceHeld } from './useSpaceHeld';

afterEach(cleanup);

function press(init: KeyboardEventInit): KeyboardEvent {
  const e = new KeyboardEvent('keydown', { cancelable: true, bubbles: true, ...init });
  act(() => void window.dispatchEvent(e));
  return e;
}

function SpaceProbe() {
  return (
    <>
      <output>{useSpaceHeld() ? 'held' : 'free'}</output>
      <input aria-label="name" />
      <input type="checkbox" aria-label="box" />
      <button type="button">단추</button>
    </>
  );
}

describe('useSpaceHeld', () => {
  it('Space held, released, and lost with the window focus; not while typing or on a control it works', () => {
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
    // A focused box is ticked and a focused button pressed by Space, as anywhere else.
    for (const control of [getByLabelText('box'), getByText('단추')]) {
      control.focus();
      expect(press({ key: ' ', code: 'Space' }).defaultPrevented).toBe(false);
      getByText('free');
    }
  });

  it('an auto-repeat does not count as a new press', () => {
    const { getByText } = render(<SpaceProbe />);
    press({ key: ' ', code: 'Space', repeat: true });
    getByText('free');
  });
});
