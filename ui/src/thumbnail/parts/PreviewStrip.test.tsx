import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { PhotoEntry } from '../model/photoEntry';
import type { ChannelPreset } from '../model/presets';
import type { SizeAnswer } from '../model/sizeEstimate';
import { PreviewStrip } from './PreviewStrip';

const photo: PhotoEntry = { path: '/p/a.jpg', name: 'a.jpg', width: 2000, height: 1000, fileSize: 1, animated: false, frameCount: 1, crops: {} };
const preset = (id: string, maxBytes?: number): ChannelPreset => ({ id, name: id, width: 1000, height: 1000, format: 'jpg', quality: 90, enabled: true, maxBytes });

afterEach(cleanup);

describe('the size on each preview card', () => {
  it('shows the estimate, marks a file over its ceiling and shows nothing while unknown', () => {
    const answers: Record<string, SizeAnswer> = {
      fits: { size: { bytes: 420_000, fits: true, quality: 90, palette: false, problem: null } },
      over: { size: { bytes: 180_000, fits: false, quality: 90, palette: false, problem: '파일 용량을 150KB 이하로 줄일 수 없습니다.' } },
    };
    render(
      <PreviewStrip
        photo={photo}
        src=""
        channels={[preset('fits'), preset('over', 150_000), preset('waiting')]}
        activeKey="1:1"
        padColor="#fff"
        sizeOf={(c) => answers[c.id]}
        onPick={() => {}}
      />,
    );
    const card = (id: string) => document.querySelector<HTMLElement>(`.preview-card[data-channel="${id}"]`)!;
    const bytes = (id: string) => card(id).querySelector('.preview-bytes')!.textContent;
    expect(bytes('fits')).toBe('약 420KB');
    expect(card('fits').classList.contains('is-over')).toBe(false);
    expect(bytes('over')).toBe('약 180KB · 용량 초과');
    expect(card('over').classList.contains('is-over')).toBe(true);
    // The line keeps its height, so the cards do not jump when the sizes arrive.
    expect(bytes('waiting')).toBe('\u00a0');
  });
});
