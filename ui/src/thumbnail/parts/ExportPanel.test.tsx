import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createBridge, installBridge, type BridgeSink } from '../../bridge';
import { ExportPanel, type ExportPanelProps } from './ExportPanel';

afterEach(() => {
  cleanup();
  installBridge(null);
});

/** A host whose folder opener answers with the given failure, or opens. */
function fakeOpener(failure: string | null) {
  const opened: unknown[] = [];
  let sink!: BridgeSink;
  installBridge(
    createBridge({
      kind: 'window',
      start: (s) => (sink = s),
      send: (id, cmd, args) => {
        if (cmd === 'shell:open_path') opened.push(args.path);
        queueMicrotask(() => (failure === null ? sink.reply(id, true, null) : sink.reply(id, false, failure)));
      },
      fileUrl: (p) => p,
    }),
  );
  return opened;
}

const base: ExportPanelProps = {
  naming: 'prefix',
  onNaming: () => {},
  sampleName: null,
  showAnimSave: false,
  animSave: 'gif',
  onAnimSave: () => {},
  readableCount: 1,
  channelCount: 2,
  selectedReadable: true,
  progress: null,
  lastResult: null,
  lastError: null,
  onExport: () => {},
  onCancel: () => {},
};
const button = (name: RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('ExportPanel', () => {
  it.each([
    ['one readable photo shown', {}, [false, true]],
    ['two readable photos', { readableCount: 2 }, [false, false]],
    ['every channel disabled', { readableCount: 3, channelCount: 0 }, [true, true]],
    ['an unreadable photo selected', { readableCount: 2, selectedReadable: false }, [true, false]],
    ['an export running', { readableCount: 2, progress: { done: 3, total: 10 } }, [true, true]],
  ] as const)('with %s the buttons are enabled as the rules say', (_, props, [oneDisabled, allDisabled]) => {
    render(<ExportPanel {...base} {...props} />);
    expect(button(/이 사진만 내보내기/).disabled).toBe(oneDisabled);
    expect(button(/전체 내보내기|변환 중/).disabled).toBe(allDisabled);
  });

  it('shows the progress on the button and the bar', () => {
    render(<ExportPanel {...base} readableCount={2} progress={{ done: 3, total: 10 }} />);
    expect(button(/변환 중/).textContent).toBe('변환 중 3/10');
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('3');
  });

  it('offers "취소" beside the bar once, until the export ends', () => {
    let asked = 0;
    const { rerender } = render(<ExportPanel {...base} readableCount={2} progress={{ done: 3, total: 10 }} onCancel={() => asked++} />);
    fireEvent.click(button(/^취소$/));
    expect(asked).toBe(1);
    expect(button(/취소하는 중/).disabled).toBe(true);
    rerender(<ExportPanel {...base} readableCount={2} progress={null} onCancel={() => asked++} lastResult={{ total: 10, ok: 3, failed: [], outDir: '/out', cancelled: true }} />);
    expect(screen.queryByRole('button', { name: /취소/ })).toBeNull();
    expect(screen.getByText('취소됨: 3/10장 저장')).toBeTruthy();
    rerender(<ExportPanel {...base} readableCount={2} progress={{ done: 0, total: 10 }} onCancel={() => asked++} />);
    expect(button(/^취소$/).disabled).toBe(false);
  });

  it('names the files that got a number because their name was taken', () => {
    const renamed = ['shoe (2).png', 'shoe (3).png', 'shoe (4).png', 'shoe (5).png'].map((name) => ({ path: '/b/shoe.jpg', channel: 'c', name }));
    render(<ExportPanel {...base} lastResult={{ total: 5, ok: 5, failed: [], outDir: '/out', renamed }} />);
    expect(screen.getByText('이름이 겹쳐 번호를 붙여 저장한 파일 4개')).toBeTruthy();
    expect([...document.querySelectorAll('.export-renamed-name')].map((p) => p.textContent)).toEqual(['shoe (2).png', 'shoe (3).png', 'shoe (4).png']);
  });

  it('lists the first three of seven failures with the count', () => {
    const failed = Array.from({ length: 7 }, (_, i) => ({ path: `/p/${i}.jpg`, channel: '자사몰', error: `오류 ${i}` }));
    render(<ExportPanel {...base} lastResult={{ total: 8, ok: 1, failed, outDir: '/out' }} />);
    expect(screen.getByText('완료: 1/8장 저장 (실패 7건)')).toBeTruthy();
    expect([...document.querySelectorAll('.export-failure')].map((p) => p.textContent)).toEqual(['자사몰, 오류 0', '자사몰, 오류 1', '자사몰, 오류 2']);
    expect(screen.getByRole('button', { name: '폴더 열기' })).toBeTruthy();
  });

  it('offers the save mode only for animated photos, and the sample name or its hint', () => {
    const { rerender } = render(<ExportPanel {...base} />);
    expect(screen.queryByText('움직이는 사진')).toBeNull();
    expect(screen.getByText('사진을 넣으면 예시가 보입니다')).toBeTruthy();
    rerender(<ExportPanel {...base} showAnimSave sampleName="쿠팡+스마트스토어_1000x1000_a.webp" />);
    expect(screen.getByText('움직이는 사진')).toBeTruthy();
    expect(screen.getByText('쿠팡+스마트스토어_1000x1000_a.webp')).toBeTruthy();
  });

  it.each([
    { host: 'opens it', failure: null },
    { host: 'cannot, and says why', failure: '열지 못했습니다: 파일 관리자가 없습니다' },
  ])('"폴더 열기" asks the host for the output folder; the host $host', async ({ failure }) => {
    const opened = fakeOpener(failure);
    render(<ExportPanel {...base} lastResult={{ total: 1, ok: 1, failed: [], outDir: '/out' }} />);
    fireEvent.click(screen.getByRole('button', { name: '폴더 열기' }));
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(opened).toEqual(['/out']);
    expect(screen.queryByTestId('open-folder-error')?.textContent ?? null).toBe(failure);
  });
  it('the result box tells which channels had files made smaller to fit their ceiling', () => {
    render(
      <ExportPanel
        {...base}
        lastResult={{
          total: 4,
          ok: 4,
          failed: [],
          outDir: '/out',
          ceilings: [
            { channel: '오픈마켓', maxBytes: 150_000, lowered: 2, lowestQuality: 74, fewestColors: null, palette: [], encodes: 4 },
            { channel: '자사몰', maxBytes: 1_000_000, lowered: 0, lowestQuality: null, fewestColors: null, palette: [], encodes: 4 },
          ],
        }}
      />,
    );
    const box = screen.getByTestId('export-result');
    expect(box.textContent).toContain('오픈마켓: 150KB에 맞추려고 2장의 품질을 낮췄습니다 (가장 낮은 품질 74).');
    expect(box.textContent).not.toContain('자사몰');
  });
});
