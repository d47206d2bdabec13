import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CropRect } from '../model/crop';
import { CropEditor } from './CropEditor';

afterEach(cleanup);

// A 472 × 272 stage fits a 400 × 200 photo at scale 1 with its top-left at 36, 36.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(472);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(272);
});

function Harness({ allowOutside = false, onBegin }: { allowOutside?: boolean; onBegin: () => void }) {
  const [crop, setCrop] = useState<CropRect | null>(null);
  return (
    <>
      <CropEditor
        src="photo.png"
        width={400}
        height={200}
        ratio={1}
        crop={crop}
        allowOutside={allowOutside}
        padColor="#ffffff"
        toneFilter={false}
        onCropChange={setCrop}
        onEditBegin={onBegin}
      />
      <output data-testid="crop">{crop ? [crop.x, crop.y, crop.w, crop.h].join(',') : 'none'}</output>
    </>
  );
}

function setup(allowOutside = false) {
  const onBegin = vi.fn();
  const { container } = render(<Harness allowOutside={allowOutside} onBegin={onBegin} />);
  const stage = container.querySelector('.crop-stage') as HTMLElement;
  const content = () => container.querySelector('.crop-content') as HTMLElement;
  const crop = () => screen.getByTestId('crop').textContent;
  return { onBegin, stage, content, crop, box: screen.getByTestId('crop-box'), container };
}

const handle = (container: HTMLElement, h: string) => container.querySelector(`[data-handle="${h}"]`) as HTMLElement;

describe('CropEditor', () => {
  it('draws the centred crop and the whole photo fitted with 36 pixels around', () => {
    const { box, content } = setup();
    expect(content().style.left).toBe('36px');
    expect(content().style.width).toBe('400px');
    expect(box.style.left).toBe('100px');
    expect(box.style.width).toBe('200px');
  });

  it('a move drag reports one edit begin, then clamped crops', () => {
    const { onBegin, stage, box, crop } = setup();
    fireEvent.pointerDown(box, { button: 0, clientX: 236, clientY: 136 });
    fireEvent.pointerMove(stage, { clientX: 206, clientY: 600 });
    fireEvent.pointerMove(stage, { clientX: 100, clientY: 136 });
    expect(onBegin).toHaveBeenCalledTimes(1);
    expect(crop()).toBe('0,0,200,200');
    fireEvent.pointerUp(stage);
    fireEvent.pointerMove(stage, { clientX: 300, clientY: 136 });
    expect(crop()).toBe('0,0,200,200');
  });

  it('the ne handle dragged straight up does not resize; the n handle grows about its centre', () => {
    const { stage, container, crop } = setup(true);
    fireEvent.pointerDown(handle(container, 'ne'), { button: 0, clientX: 336, clientY: 36 });
    fireEvent.pointerMove(stage, { clientX: 336, clientY: 0 });
    expect(crop()).toBe('100,0,200,200');
    fireEvent.pointerUp(stage);
    fireEvent.pointerDown(handle(container, 'n'), { button: 0, clientX: 236, clientY: 36 });
    fireEvent.pointerMove(stage, { clientX: 236, clientY: 16 });
    expect(crop()).toBe('90,-20,220,220');
  });

  it('the scale is held while a drag grows the crop past the photo, and fits again on release', () => {
    const { stage, container, content } = setup(true);
    fireEvent.pointerDown(handle(container, 'se'), { button: 0, clientX: 336, clientY: 236 });
    fireEvent.pointerMove(stage, { clientX: 436, clientY: 236 });
    // The crop is now 300 × 300 from (100, 0): bounds 400 × 300, still drawn at scale 1.
    expect(content().style.height).toBe('300px');
    fireEvent.pointerUp(stage);
    expect(content().style.height).toBe('200px'); // refitted: (272 - 72) / 300
  });

  it('Shift snaps to the centre and shows the guides until release', () => {
    const { stage, box, crop, container } = setup();
    fireEvent.pointerDown(box, { button: 0, clientX: 236, clientY: 136 });
    fireEvent.pointerMove(stage, { clientX: 226, clientY: 136, shiftKey: true });
    expect(crop()).toBe('100,0,200,200');
    expect(container.querySelectorAll('.crop-guide')).toHaveLength(2);
    fireEvent.pointerMove(stage, { clientX: 226, clientY: 136 });
    expect(crop()).toBe('90,0,200,200');
    fireEvent.pointerUp(stage);
    expect(container.querySelectorAll('.crop-guide')).toHaveLength(0);
  });

  it('with Space held a press on the crop pans the view instead of moving the crop', () => {
    const { stage, box, crop, content, onBegin } = setup();
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ', cancelable: true })));
    expect(stage.className).toContain('is-space');
    fireEvent.pointerDown(box, { button: 0, clientX: 236, clientY: 136 });
    fireEvent.pointerMove(stage, { clientX: 246, clientY: 116 });
    expect(content().style.left).toBe('46px');
    expect(content().style.top).toBe('16px');
    expect(crop()).toBe('none');
    expect(onBegin).not.toHaveBeenCalled();
    fireEvent.pointerUp(stage);
    act(() => void window.dispatchEvent(new KeyboardEvent('keyup', { code: 'Space', key: ' ' })));
    expect(content().style.left).toBe('46px'); // the pan stays
  });
});
