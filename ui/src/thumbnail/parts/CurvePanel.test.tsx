import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(cleanup);
import { ToneCurveEditor } from './CurvePanel';

// The square is laid out at 0, 0 and 236 pixels wide, so screen pixels are drawing units.
function renderEditor(points: { x: number; y: number }[], disabled = false) {
  const onChange = vi.fn();
  render(<ToneCurveEditor points={points} onChange={onChange} disabled={disabled} />);
  const square = screen.getByRole('img', { name: '밝기 커브' });
  square.getBoundingClientRect = () => ({ left: 0, top: 0, right: 236, bottom: 236, width: 236, height: 236, x: 0, y: 0, toJSON: () => ({}) });
  return { onChange, square };
}

const identity = [{ x: 0, y: 0 }, { x: 255, y: 255 }];

describe('ToneCurveEditor', () => {
  it('a press on an empty place adds a point there, in x order', () => {
    const { onChange, square } = renderEditor(identity);
    fireEvent.pointerDown(square, { button: 0, clientX: 118, clientY: 59 });
    expect(onChange).toHaveBeenCalledWith([{ x: 0, y: 0 }, { x: 127.5, y: 191.25 }, { x: 255, y: 255 }]);
  });

  it('a press within 12 units of a point takes it instead, and a move drags it', () => {
    const { onChange, square } = renderEditor(identity);
    fireEvent.pointerDown(square, { button: 0, clientX: 8, clientY: 228 });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.pointerMove(square, { clientX: 100, clientY: 118 });
    expect(onChange).toHaveBeenCalledWith([{ x: 0, y: 127.5 }, { x: 255, y: 255 }]);
  });

  it('double clicks remove only inner points', () => {
    const three = [{ x: 0, y: 0 }, { x: 127.5, y: 127.5 }, { x: 255, y: 255 }];
    const { onChange, square } = renderEditor(three);
    fireEvent.doubleClick(square, { clientX: 2, clientY: 234 });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.doubleClick(square, { clientX: 118, clientY: 118 });
    expect(onChange).toHaveBeenCalledWith([{ x: 0, y: 0 }, { x: 255, y: 255 }]);
  });

  it('with two points double clicks are ignored', () => {
    const { onChange, square } = renderEditor(identity);
    fireEvent.doubleClick(square, { clientX: 0, clientY: 236 });
    expect(onChange).not.toHaveBeenCalled();
  });

  it('disabled: presses are ignored and reset is off; reset is off for the identity too', () => {
    const { onChange, square } = renderEditor([{ x: 0, y: 30 }, { x: 255, y: 255 }], true);
    fireEvent.pointerDown(square, { button: 0, clientX: 118, clientY: 59 });
    expect(onChange).not.toHaveBeenCalled();
    expect((screen.getByRole('button', { name: '↺ 초기화' }) as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    renderEditor(identity);
    expect((screen.getByRole('button', { name: '↺ 초기화' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('reset reports a fresh identity curve', () => {
    const { onChange } = renderEditor([{ x: 0, y: 30 }, { x: 255, y: 255 }]);
    fireEvent.click(screen.getByRole('button', { name: '↺ 초기화' }));
    expect(onChange).toHaveBeenCalledWith(identity);
  });
});
