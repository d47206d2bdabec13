import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge, installBridge, type BridgeSink, type ImageInfo } from '../bridge';
import { keptSettings, resetStoreForTests } from '../frame/storage';
import { ThumbnailWorkspace } from './ThumbnailWorkspace';

/**
 * A host whose dialogs answer from a queue and whose probe reports every path as a 2000 x 1000 photo,
 * except paths holding "broken", which it cannot read.
 */
function fakeHost(picks: string[][]) {
  let sink!: BridgeSink;
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  installBridge(
    createBridge({
      kind: 'window',
      start: (s) => (sink = s),
      send: (id, cmd, args) => {
        const answer = (value: unknown) => queueMicrotask(() => sink.reply(id, true, value));
        // What the page keeps between starts has suites of its own.
        if (cmd === 'shell:store') return answer(null);
        calls.push({ cmd, args });
        if (cmd === 'shell:open_files') return answer(picks.shift() ?? []);
        if (cmd === 'image_info') {
          const infos: ImageInfo[] = (args.paths as string[]).map((path) => {
            const broken = path.includes('broken');
            return {
              path,
              name: path.split('/').pop()!,
              width: broken ? 0 : 2000,
              height: broken ? 0 : 1000,
              fileSize: 1536,
              animated: false,
              frameCount: 1,
              stillPath: null,
              error: broken ? '이미지 해석 실패: 파일 끝이 잘렸습니다' : null,
            };
          });
          return answer(infos);
        }
        if (cmd === 'list_pictures') return answer((args.paths as string[]).map(() => null));
        if (cmd === 'find_product_boxes') {
          // A scene has no backdrop; an "edge" photo has its product on the left edge of a
          // blue-grey backdrop; every other photo has its product in the middle.
          return answer(
            (args.paths as string[]).map((path) =>
              path.includes('scene')
                ? { box: null, background: null, error: null }
                : path.includes('edge')
                  ? { box: { x: 0, y: 300, w: 400, h: 400 }, background: '#d8e0e8', error: null }
                  : { box: { x: 800, y: 300, w: 400, h: 400 }, background: '#f0f0f0', error: null },
            ),
          );
        }
        answer(null);
      },
      fileUrl: (p) => 'file://' + p,
    }),
  );
  return calls;
}

const settle = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

beforeEach(() => resetStoreForTests());
afterEach(() => {
  cleanup();
  installBridge(null);
});

describe('adding photos', () => {
  it('probes only new paths, keeps one entry per path and takes the first photos folder', async () => {
    keptSettings.setItem('nimbet-thumbnail/outdir/v1', '/old');
    const calls = fakeHost([['/shop/a.jpg', '/shop/b.jpg'], ['/shop/a.jpg', '/more/c.jpg'], ['/shop/b.jpg']]);
    render(<ThumbnailWorkspace active />);
    fireEvent.click(screen.getByText('채널 썸네일 만들기'));
    await settle();
    expect(keptSettings.getItem('nimbet-thumbnail/outdir/v1')).toBe('/shop');
    fireEvent.click(within(document.querySelector<HTMLElement>('.photo-list')!).getByRole('button', { name: '+ 추가' }));
    await settle();
    fireEvent.click(within(document.querySelector<HTMLElement>('.photo-list')!).getByRole('button', { name: '+ 추가' }));
    await settle();
    const probes = calls.filter((c) => c.cmd === 'image_info').map((c) => c.args.paths);
    expect(probes).toEqual([['/shop/a.jpg'], ['/shop/b.jpg'], ['/more/c.jpg']]);
    expect([...document.querySelectorAll('.photo-name')].map((n) => n.textContent)).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
    expect(keptSettings.getItem('nimbet-thumbnail/outdir/v1')).toBe('/shop');
    expect(screen.getAllByText('2000×1000, 2KB')).toHaveLength(3);
  });

  it('shows the rows of a large addition as they are read, with the count so far', async () => {
    const paths = Array.from({ length: 10 }, (_, i) => `/shop/p${i}.jpg`);
    let sink!: BridgeSink;
    const probes: { id: number; paths: string[] }[] = [];
    installBridge(
      createBridge({
        kind: 'window',
        start: (s) => (sink = s),
        send: (id, cmd, args) => {
          if (cmd === 'shell:open_files') queueMicrotask(() => sink.reply(id, true, paths));
          else if (cmd === 'image_info') probes.push({ id, paths: args.paths as string[] });
          else queueMicrotask(() => sink.reply(id, true, cmd === 'list_pictures' ? (args.paths as string[]).map(() => null) : null));
        },
        fileUrl: (p) => 'file://' + p,
      }),
    );
    const answer = async () => {
      const probe = probes.shift()!;
      const infos = probe.paths.map((path) => ({ path, name: path.split('/').pop()!, width: 10, height: 10, fileSize: 1, animated: false, frameCount: 1, stillPath: null, error: null }));
      await act(async () => sink.reply(probe.id, true, infos));
      await settle();
    };
    render(<ThumbnailWorkspace active />);
    fireEvent.click(screen.getByText('채널 썸네일 만들기'));
    await settle();
    expect(screen.getByText('0/10장 읽는 중')).toBeTruthy();
    // The first photo alone, so its row shows as soon as it is read; then four, then more
    // per call (here the five that are left).
    expect(probes.map((p) => p.paths.length)).toEqual([1]);
    await answer();
    expect(document.querySelectorAll('.photo-row')).toHaveLength(1);
    expect(screen.getByTestId('photo-reading').textContent).toBe('1/10장 읽는 중');
    expect(probes.map((p) => p.paths.length)).toEqual([4]);
    await answer();
    expect(document.querySelectorAll('.photo-row')).toHaveLength(5);
    expect(screen.getByTestId('photo-reading').textContent).toBe('5/10장 읽는 중');
    expect(probes.map((p) => p.paths.length)).toEqual([5]);
    await answer();
    expect([...document.querySelectorAll('.photo-name')].map((n) => n.textContent)).toEqual(paths.map((p) => p.slice(6)));
    expect(screen.queryByTestId('photo-reading')).toBeNull();
    expect(probes).toHaveLength(0);
  });

  it('says under an unreadable row why the core could not read it', async () => {
    fakeHost([['/p/a.jpg', '/p/broken.jpg']]);
    render(<ThumbnailWorkspace active />);
    fireEvent.click(screen.getByText('채널 썸네일 만들기'));
    await settle();
    const rows = [...document.querySelectorAll('.photo-row')];
    expect(rows[0].querySelector('[data-testid="photo-reason"]')).toBeNull();
    expect(rows[1].querySelector('.photo-meta')!.textContent).toBe('읽기 실패');
    expect(rows[1].querySelector('[data-testid="photo-reason"]')!.textContent).toBe('이미지 해석 실패: 파일 끝이 잘렸습니다');
  });

  it('removes a row without selecting it, falling back to the first photo', async () => {
    fakeHost([['/p/a.jpg', '/p/b.jpg']]);
    render(<ThumbnailWorkspace active />);
    fireEvent.click(screen.getByText('채널 썸네일 만들기'));
    await settle();
    const rows = () => [...document.querySelectorAll('.photo-row')];
    fireEvent.click(rows()[1]);
    expect(rows()[1].classList.contains('is-selected')).toBe(true);
    fireEvent.click(rows()[1].querySelector('[aria-label="목록에서 빼기"]')!);
    expect(rows()).toHaveLength(1);
    expect(rows()[0].classList.contains('is-selected')).toBe(true);
    expect(screen.getByTestId('export-sample').textContent).toBe('쿠팡+스마트스토어_1000x1000_a.png');
  });
});

describe('a long list', () => {
  it('puts only the rows in view on the page, follows ↓ and ↑, and keeps ticks on rows scrolled away', async () => {
    const paths = Array.from({ length: 60 }, (_, i) => `/shop/p${String(i).padStart(2, '0')}.jpg`);
    fakeHost([paths]);
    // Laid out ten 58-pixel rows tall (jsdom lays out nothing).
    const tall = vi.spyOn(Element.prototype, 'clientHeight', 'get').mockImplementation(function (this: Element) {
      return this.classList.contains('photo-rows') ? 580 : 0;
    });
    try {
      render(<ThumbnailWorkspace active />);
      fireEvent.click(screen.getByText('채널 썸네일 만들기'));
      for (let i = 0; i < 40 && (screen.queryByTestId('photo-reading') || !document.querySelector('.photo-row')); i++) await settle();
      const list = document.querySelector<HTMLElement>('.photo-rows')!;
      const rows = () => [...document.querySelectorAll<HTMLElement>('.photo-row')];
      const selected = () => document.querySelector('.photo-row.is-selected');
      // Ten rows in view and six below them.
      expect(rows()).toHaveLength(16);
      expect(rows().every((r) => r.getAttribute('aria-setsize') === '60')).toBe(true);

      for (let i = 0; i < 25; i++) fireEvent.keyDown(window, { key: 'ArrowDown' });
      expect(selected()?.getAttribute('aria-posinset')).toBe('26');
      expect(selected()?.querySelector('.photo-name')?.textContent).toBe('p25.jpg');
      // Scrolled just far enough for row 26 to end at the bottom of the view.
      expect(list.scrollTop).toBe(26 * 58 - 580);
      expect(rows()[0].getAttribute('aria-posinset')).toBe('11');
      fireEvent.click(selected()!.querySelector('input[type="checkbox"]')!);

      for (let i = 0; i < 25; i++) fireEvent.keyDown(window, { key: 'ArrowUp' });
      expect(selected()?.getAttribute('aria-posinset')).toBe('1');
      expect(list.scrollTop).toBe(0);
      expect(rows().some((r) => r.querySelector('.photo-name')?.textContent === 'p25.jpg')).toBe(false);

      // Scrolled back by the wheel: the row is drawn again, still ticked.
      list.scrollTop = 20 * 58;
      fireEvent.scroll(list);
      const again = rows().find((r) => r.querySelector('.photo-name')?.textContent === 'p25.jpg');
      expect(again?.querySelector<HTMLInputElement>('input[type="checkbox"]')?.checked).toBe(true);
    } finally {
      tall.mockRestore();
    }
  });
});

describe('framing a batch', () => {
  const badges = () => [...document.querySelectorAll('.photo-row')].map((r) => r.querySelector('.photo-badge')?.textContent ?? null);

  it('"전체 자동 맞춤" asks the core once for the readable photos, marks the rows, and one Ctrl+Z takes it all back', async () => {
    const calls = fakeHost([['/p/a.jpg', '/p/scene.jpg', '/p/broken.jpg', '/p/c.jpg']]);
    render(<ThumbnailWorkspace active />);
    fireEvent.click(screen.getByText('채널 썸네일 만들기'));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: '전체 자동 맞춤' }));
    await settle();
    expect(calls.filter((c) => c.cmd === 'find_product_boxes').map((c) => c.args.paths)).toEqual([['/p/a.jpg', '/p/scene.jpg', '/p/c.jpg']]);
    expect(screen.getByTestId('framing-note').textContent).toBe('2장을 맞췄습니다. 1장은 배경이 단색이 아니어서 그대로 두었습니다.');
    expect(badges()).toEqual(['자동', '못 맞춤', null, '자동']);
    // The product fits inside, so the pad colour is left as it was.
    expect(keptSettings.getItem('nimbet-thumbnail/pad-color/v1')).toBeNull();

    // ↓ moves to the scene; Ctrl+Z there still undoes the whole batch.
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(document.querySelectorAll('.photo-row')[1].classList.contains('is-selected')).toBe(true);
    fireEvent.keyDown(window, { key: 'z', ctrlKey: true });
    expect(badges()).toEqual([null, null, null, null]);
  });

  it('pads a photo framed past its edge with its own backdrop; the picker then changes that photo only, undoably', async () => {
    fakeHost([['/p/edge.jpg', '/p/a.jpg']]);
    render(<ThumbnailWorkspace active />);
    fireEvent.click(screen.getByText('채널 썸네일 만들기'));
    await settle();
    fireEvent.click(screen.getByText('영역 벗어나기'));
    fireEvent.click(screen.getByRole('button', { name: '전체 자동 맞춤' }));
    await settle();
    const swatch = () => screen.getByRole('button', { name: '여백색' }).style.background;
    const pick = (colour: string) => fireEvent.change(document.querySelector('input.pad-input')!, { target: { value: colour } });
    expect(swatch()).toBe('rgb(216, 224, 232)');
    // The workspace's colour is untouched: the other photo, framed inside, keeps it.
    expect(keptSettings.getItem('nimbet-thumbnail/pad-color/v1')).toBeNull();
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(swatch()).toBe('rgb(255, 255, 255)');
    fireEvent.keyDown(window, { key: 'ArrowUp' });
    pick('#102030');
    expect(swatch()).toBe('rgb(16, 32, 48)');
    expect(keptSettings.getItem('nimbet-thumbnail/pad-color/v1')).toBeNull();
    fireEvent.keyDown(window, { key: 'z', ctrlKey: true });
    expect(swatch()).toBe('rgb(216, 224, 232)');
    // On a photo without its own colour the picker sets the workspace's, as it always did.
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    pick('#000000');
    expect(swatch()).toBe('rgb(0, 0, 0)');
    expect(keptSettings.getItem('nimbet-thumbnail/pad-color/v1')).toContain('#000000');
    fireEvent.keyDown(window, { key: 'ArrowUp' });
    expect(swatch()).toBe('rgb(216, 224, 232)');
  });

  it('"이 맞춤을 전체에 적용" goes to the ticked photos only, and is one undo step', async () => {
    fakeHost([['/p/a.jpg', '/p/b.jpg', '/p/c.jpg']]);
    render(<ThumbnailWorkspace active />);
    fireEvent.click(screen.getByText('채널 썸네일 만들기'));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: '↺ 초기화' }));
    expect(badges()).toEqual(['직접', null, null]);
    fireEvent.click(document.querySelectorAll('.photo-row')[2].querySelector('input[type="checkbox"]')!);
    fireEvent.click(screen.getByRole('button', { name: '이 맞춤을 전체에 적용' }));
    await settle();
    expect(screen.getByTestId('framing-note').textContent).toBe('1장에 적용했습니다.');
    expect(badges()).toEqual(['직접', null, '직접']);
    fireEvent.keyDown(window, { key: 'z', ctrlKey: true });
    expect(badges()).toEqual(['직접', null, null]);
  });
});

describe('undo and redo', () => {
  it('fit whole is undone and redone by keys, and an open dialog keeps the keys from it', async () => {
    fakeHost([['/p/a.jpg']]);
    render(<ThumbnailWorkspace active />);
    fireEvent.click(screen.getByText('채널 썸네일 만들기'));
    await settle();
    const fitted = () => screen.queryByRole('button', { name: '맞추기 전 크기로 되돌리기' }) !== null;
    const outside = () => screen.getByLabelText<HTMLInputElement>('영역 벗어나기').checked;
    fireEvent.click(screen.getByRole('button', { name: '사진 전체 맞추기' }));
    expect([fitted(), outside()]).toEqual([true, true]);

    fireEvent.click(within(document.querySelector<HTMLElement>('.channel-panel')!).getByRole('button', { name: '+ 추가' }));
    const dialog = screen.getByRole('dialog');
    // Off the name field, so that only the dialog rule can hold the key back.
    within(dialog).getByRole('button', { name: 'PNG' }).focus();
    fireEvent.keyDown(window, { key: 'z', ctrlKey: true });
    expect([fitted(), outside()]).toEqual([true, true]);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.keyDown(window, { key: 'z', ctrlKey: true });
    expect([fitted(), outside()]).toEqual([false, false]);
    expect(keptSettings.getItem('nimbet-thumbnail/allow-outside/v1')).toBe('0');
    fireEvent.keyDown(window, { key: 'y', ctrlKey: true });
    expect([fitted(), outside()]).toEqual([true, true]);
    expect(keptSettings.getItem('nimbet-thumbnail/allow-outside/v1')).toBe('1');
  });
});
