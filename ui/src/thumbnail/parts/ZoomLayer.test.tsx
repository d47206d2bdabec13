import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ZoomPatch } from '../../bridge';
import { ZoomLayer, type ZoomLayerProps } from './ZoomLayer';

afterEach(cleanup);

const inset: ZoomPatch = { src: { x: 10, y: 10, w: 20, h: 20 }, dest: { x: 100, y: 100, w: 40, h: 40 } };

function setup(extra: Partial<ZoomLayerProps> = {}) {
  const props: ZoomLayerProps = {
    active: true,
    src: 'x.png',
    width: 1000,
    height: 500,
    scale: 0.5,
    minX: 0,
    minY: 0,
    boundsW: 1000,
    boundsH: 500,
    spaceHeld: false,
    selecting: false,
    zooms: [inset],
    onZoomsChange: vi.fn(),
    onEditBegin: vi.fn(),
    onSelectionEnd: vi.fn(),
    ...extra,
  };
  const view = render(<ZoomLayer {...props} />);
  const activate = () => fireEvent.pointerDown(view.container.querySelector('[data-inset="0"]')!, { button: 0 });
  return { props, view, activate };
}

describe('ZoomLayer keys', () => {
  it('removes the active inset with Delete, reporting an edit first and no list after the last', () => {
    const { props, activate } = setup();
    activate();
    fireEvent.keyDown(window, { key: 'Delete' });
    expect(props.onEditBegin).toHaveBeenCalledTimes(1);
    expect(props.onZoomsChange).toHaveBeenCalledWith(undefined);
  });

  it('pastes a copy 24 screen pixels right and down, the same place each time', () => {
    const { props, activate } = setup();
    activate();
    fireEvent.keyDown(window, { key: 'c', ctrlKey: true });
    fireEvent.keyDown(window, { key: 'V', ctrlKey: true });
    fireEvent.keyDown(window, { key: 'v', metaKey: true });
    const pasted = { src: inset.src, dest: { x: 148, y: 148, w: 40, h: 40 } };
    expect(props.onZoomsChange).toHaveBeenNthCalledWith(1, [inset, pasted]);
    // The list prop has not changed in this test, so the second paste lands on the same copy of it.
    expect(props.onZoomsChange).toHaveBeenNthCalledWith(2, [inset, pasted]);
  });

  it('leaves the insets alone while a dialog is open: no paste, no removal, Escape is the dialog\'s', () => {
    const { props, activate } = setup();
    activate();
    fireEvent.keyDown(window, { key: 'c', ctrlKey: true });
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-modal', 'true');
    document.body.appendChild(dialog);
    for (const key of [{ key: 'v', ctrlKey: true }, { key: 'Delete' }, { key: 'Escape' }]) fireEvent.keyDown(window, key);
    expect(props.onZoomsChange).not.toHaveBeenCalled();
    dialog.remove();
    fireEvent.keyDown(window, { key: 'Delete' });
    expect(props.onZoomsChange).toHaveBeenCalledWith(undefined);
  });

  it('adds nothing while typing in a field or in selection mode', () => {
    const { props, activate, view } = setup();
    activate();
    fireEvent.keyDown(window, { key: 'c', ctrlKey: true });
    const field = document.createElement('input');
    document.body.appendChild(field);
    field.focus();
    fireEvent.keyDown(window, { key: 'v', ctrlKey: true });
    field.remove();
    view.rerender(<ZoomLayer {...props} selecting />);
    fireEvent.keyDown(window, { key: 'v', ctrlKey: true });
    expect(props.onZoomsChange).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(props.onSelectionEnd).toHaveBeenCalledTimes(1);
  });
});
