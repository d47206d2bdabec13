import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBridge, installBridge, type BridgeSink } from '../bridge';
import { ClearAllButton } from './ClearAllButton';
import { DragNumber } from './DragNumber';
import { fileDropStep } from './fileDrops';
import { Modal } from './Modal';
import { OptionChips } from './OptionChips';
import { Tooltip } from './Tooltip';
import { watchFileDrops } from './watchFileDrops';

afterEach(() => {
  cleanup();
  installBridge(null);
});

describe('Tooltip', () => {
  it('shows one line per sentence while hovered and goes away with its trigger', () => {
    const { rerender } = render(
      <Tooltip text="첫 문장입니다. 배율은 1.5 입니다.">
        <button>대상</button>
      </Tooltip>,
    );
    const anchor = screen.getByText('대상').parentElement!;
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.pointerEnter(anchor);
    const tip = screen.getByRole('tooltip');
    expect([...tip.querySelectorAll('.tip-line')].map((l) => l.textContent)).toEqual(['첫 문장입니다.', '배율은 1.5 입니다.']);
    expect(tip.parentElement).toBe(document.body);
    fireEvent.pointerLeave(anchor);
    expect(screen.queryByRole('tooltip')).toBeNull();

    fireEvent.pointerEnter(anchor);
    expect(screen.getByRole('tooltip')).toBeTruthy();
    rerender(<p>다른 화면</p>);
    expect(screen.queryByRole('tooltip')).toBeNull();
  });
});

describe('Modal backdrop', () => {
  it.each([
    ['press and release on the backdrop', 'backdrop', 'backdrop', 1],
    ['press in the dialog, release on the backdrop', 'dialog', 'backdrop', 0],
    ['press on the backdrop, release in the dialog', 'backdrop', 'dialog', 0],
    ['press and release in the dialog', 'dialog', 'dialog', 0],
  ])('%s closes %d times', (_name, down, up, closes) => {
    const onClose = vi.fn();
    render(
      <Modal title="제목" onClose={onClose}>
        <p>본문</p>
      </Modal>,
    );
    const backdrop = document.querySelector('.modal-backdrop')!;
    const target = (w: string) => (w === 'backdrop' ? backdrop : screen.getByText('본문'));
    fireEvent.mouseDown(target(down));
    fireEvent.mouseUp(target(up));
    fireEvent.click(backdrop);
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it('the ✕ button named 닫기 closes; footer buttons are shown', () => {
    const onClose = vi.fn();
    render(<Modal title="제목" onClose={onClose} footer={<button>확인</button>} />);
    fireEvent.click(screen.getByRole('button', { name: '닫기' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: '확인' })).toBeTruthy();
  });
});

describe('ClearAllButton', () => {
  function setup() {
    const onClear = vi.fn();
    render(
      <ClearAllButton title="사진 목록 비우기" tip="팁." question="모두 뺄까요?" note="주의" onClear={onClear} />,
    );
    fireEvent.click(screen.getByRole('button', { name: '전체 삭제' }));
    return onClear;
  }

  it.each([
    ['취소', (_: HTMLElement) => fireEvent.click(screen.getByRole('button', { name: '취소' }))],
    ['the backdrop', (b: HTMLElement) => (fireEvent.mouseDown(b), fireEvent.mouseUp(b))],
  ])('%s closes without clearing', (_name, dismiss) => {
    const onClear = setup();
    dismiss(document.querySelector('.modal-backdrop') as HTMLElement);
    expect(document.querySelector('.modal')).toBeNull();
    expect(onClear).not.toHaveBeenCalled();
  });

  it('confirming clears once and closes', () => {
    const onClear = setup();
    const confirm = screen.getAllByRole('button', { name: '전체 삭제' }).find((b) => b.closest('.modal'))!;
    fireEvent.click(confirm);
    expect(onClear).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.modal')).toBeNull();
  });
});

describe('OptionChips', () => {
  it('reports every click, the current chip included, and disables all', () => {
    const onChange = vi.fn();
    const opts = [
      { value: 'gif', label: 'GIF' },
      { value: 'webp', label: 'WebP' },
    ];
    const { rerender } = render(<OptionChips options={opts} value="gif" onChange={onChange} />);
    fireEvent.click(screen.getByText('GIF'));
    fireEvent.click(screen.getByText('WebP'));
    expect(onChange.mock.calls).toEqual([['gif'], ['webp']]);
    expect(screen.getByText('GIF').getAttribute('aria-pressed')).toBe('true');
    rerender(<OptionChips options={opts} value="gif" onChange={onChange} disabled />);
    expect(screen.getAllByRole('button').every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
  });
});

describe('DragNumber', () => {
  function Harness({ onStart }: { onStart: () => void }) {
    const [v, setV] = useState(50);
    return <DragNumber value={v} min={0} max={100} perPixel={0.5} onStart={onStart} onChange={setV} label="확대" />;
  }

  it('drags from where the press happened, stops at the bounds, continues from the shown value', () => {
    const onStart = vi.fn();
    render(<Harness onStart={onStart} />);
    const s = screen.getByRole('slider', { name: '확대' });
    fireEvent.pointerDown(s, { pointerId: 1, clientX: 100 });
    fireEvent.pointerMove(s, { pointerId: 1, clientX: 120 });
    expect(s.textContent).toBe('60');
    fireEvent.pointerMove(s, { pointerId: 1, clientX: 10_000 });
    expect(s.getAttribute('aria-valuenow')).toBe('100');
    fireEvent.pointerUp(s, { pointerId: 1, clientX: 10_000 });
    fireEvent.pointerMove(s, { pointerId: 1, clientX: 0 });
    expect(s.textContent).toBe('100');

    fireEvent.pointerDown(s, { pointerId: 2, clientX: 500 });
    fireEvent.pointerMove(s, { pointerId: 2, clientX: 480 });
    expect(s.textContent).toBe('90');
    fireEvent.pointerCancel(s, { pointerId: 2 });
    fireEvent.pointerMove(s, { pointerId: 2, clientX: -5000 });
    expect(s.textContent).toBe('90');
    expect(onStart).toHaveBeenCalledTimes(2);
    expect([s.getAttribute('aria-valuemin'), s.getAttribute('aria-valuemax')]).toEqual(['0', '100']);
  });

  it.each([
    ['ArrowRight', 55],
    ['ArrowUp', 55],
    ['ArrowLeft', 45],
    ['ArrowDown', 45],
  ])('%s moves one step of ten times the change per pixel', (key, expected) => {
    render(<Harness onStart={() => {}} />);
    const s = screen.getByRole('slider');
    const ev = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
    act(() => void s.dispatchEvent(ev));
    expect(ev.defaultPrevented).toBe(true);
    expect(s.textContent).toBe(String(expected));
  });

  it('keys stop at the bounds and other keys are left alone', () => {
    const onChange = vi.fn();
    render(<DragNumber value={98} min={0} max={100} step={5} onChange={onChange} label="n" format={(v) => v + '%'} />);
    const s = screen.getByRole('slider');
    expect(s.textContent).toBe('98%');
    fireEvent.keyDown(s, { key: 'ArrowUp' });
    const other = new KeyboardEvent('keydown', { key: 'a', bubbles: true, cancelable: true });
    s.dispatchEvent(other);
    expect(onChange.mock.calls).toEqual([[100]]);
    expect(other.defaultPrevented).toBe(false);
  });
});

describe('file drops', () => {
  const exts = ['jpg', 'png', 'gif'];
  it.each([
    [{ type: 'enter', paths: [] }, true, []],
    [{ type: 'over', paths: [] }, true, []],
    [{ type: 'leave', paths: [] }, false, []],
    [{ type: 'cancel', paths: [] }, false, []],
    [{ type: 'drop', paths: ['/b.PNG', '/notes.txt', '/a.jpg', '/dir.jpg/x'] }, false, ['/b.PNG', '/a.jpg']],
    [{ type: 'drop', paths: ['/only.txt'] }, false, []],
  ])('%j', (event, hovering, accepted) => {
    expect(fileDropStep(event, exts)).toEqual({ hovering, accepted });
  });

  function fakeHost() {
    let sink!: BridgeSink;
    installBridge(createBridge({ kind: 'window', start: (s) => (sink = s), send: () => {}, fileUrl: (p) => p }));
    return (payload: unknown) => act(() => sink.event('drag-drop', payload));
  }

  function Owner({ name, active, got }: { name: string; active: boolean; got: (n: string, p: string[]) => void }) {
    const hovering = watchFileDrops((p) => got(name, p), ['jpg'], active);
    return <div data-testid={name}>{hovering ? 'hover' : 'idle'}</div>;
  }

  it('only the active owner hears drops, and switching owners applies at once', () => {
    const emit = fakeHost();
    const got = vi.fn();
    const ui = (tab: string) => (
      <>
        <Owner name="thumb" active={tab === 'thumb'} got={got} />
        <Owner name="gif" active={tab === 'gif'} got={got} />
      </>
    );
    const { rerender } = render(ui('thumb'));
    emit({ type: 'enter', paths: [] });
    expect([screen.getByTestId('thumb').textContent, screen.getByTestId('gif').textContent]).toEqual(['hover', 'idle']);
    emit({ type: 'drop', paths: ['/a.jpg', '/b.txt'] });
    expect(screen.getByTestId('thumb').textContent).toBe('idle');

    emit({ type: 'over', paths: [] });
    rerender(ui('gif'));
    expect(screen.getByTestId('thumb').textContent).toBe('idle');
    emit({ type: 'drop', paths: ['/c.jpg'] });
    expect(got.mock.calls).toEqual([
      ['thumb', ['/a.jpg']],
      ['gif', ['/c.jpg']],
    ]);
  });
});
