import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBridge, installBridge, type BridgeSink } from '../../bridge';
import { addGifScenes, addPhotoScenes, newProject, setDelays } from '../model/project';
import { SceneStrip } from './SceneStrip';

afterEach(() => {
  cleanup();
  installBridge(null);
});

function gifOf(count: number) {
  return {
    path: '/in/a.gif',
    width: 40,
    height: 30,
    totalMs: count * 100,
    frames: Array.from({ length: count }, (_, index) => ({ index, delayMs: 100, thumbPath: `/t${index}`, srcPath: `/s${index}`, width: 40, height: 30 })),
  };
}

function setup(count = 6) {
  const pictures = vi.fn((p: string) => p);
  installBridge(createBridge({ kind: 'window', start: () => {}, send: () => {}, fileUrl: pictures }));
  const project = addGifScenes(newProject(), gifOf(count));
  const actions = { onCurrent: vi.fn(), onExclude: vi.fn(), onDelay: vi.fn(), onMove: vi.fn() };
  const strip = (currentId: string | null) => <SceneStrip project={project} format="gif" currentId={currentId} {...actions} />;
  const { rerender } = render(strip(null));
  const ids = project.scenes.map((s) => s.id);
  const cards = () => [...document.querySelectorAll<HTMLElement>('.scene-card')];
  const click = (i: number, keys: { shiftKey?: boolean; ctrlKey?: boolean } = {}) => {
    fireEvent.pointerDown(cards()[i], { button: 0, pointerId: 1, clientX: 10 });
    fireEvent.pointerUp(cards()[i], { button: 0, pointerId: 1, clientX: 10, ...keys });
  };
  return {
    ids,
    cards,
    click,
    actions,
    panel: document.querySelector<HTMLElement>('.scene-strip')!,
    pictures,
    showCurrent: (id: string | null) => rerender(strip(id)),
  };
}

describe('SceneStrip', { timeout: 30_000 }, () => {
  it('Shift-click adds a range, and Delete leaves the selection out', () => {
    const { ids, click, actions, panel } = setup();
    click(1);
    click(4, { shiftKey: true });
    expect(actions.onCurrent).toHaveBeenLastCalledWith(ids[4]);
    expect(screen.getByText('4개 선택')).toBeTruthy();
    fireEvent.keyDown(panel, { key: 'Delete' });
    expect(actions.onExclude).toHaveBeenLastCalledWith(ids.slice(1, 5), true);
    fireEvent.keyDown(panel, { key: 'Escape' });
    expect(screen.queryByText(/개 선택/)).toBeNull();
    fireEvent.keyDown(panel, { key: 'a', ctrlKey: true });
    expect(screen.getByText('6개 선택')).toBeTruthy();
  });

  it('a new current scene renders again only the cards it concerns, however long the strip', () => {
    const { ids, cards, pictures, showCurrent } = setup();
    showCurrent(ids[1]);
    pictures.mockClear();
    showCurrent(ids[2]);
    // Each card that renders asks for its picture's address once.
    expect(pictures.mock.calls.map(([p]) => p)).toEqual(['/t1', '/t2']);
    expect(cards().map((c) => c.classList.contains('is-current'))).toEqual([false, false, true, false, false, false]);
  });

  it('a card button acts on the whole selection only from a selected card', () => {
    const { ids, cards, click, actions } = setup();
    click(0);
    click(2, { ctrlKey: true });
    click(3, { ctrlKey: true });
    fireEvent.click(cards()[2].querySelector('.card-flag')!);
    expect(new Set(actions.onExclude.mock.lastCall![0])).toEqual(new Set([ids[0], ids[2], ids[3]]));
    fireEvent.click(cards()[5].querySelector('.card-flag')!);
    expect(actions.onExclude).toHaveBeenLastCalledWith([ids[5]], true);
  });

  it('the time popover ignores 0, sets at least 20 ms, and a chip sets its value', () => {
    const { ids, cards, actions } = setup();
    fireEvent.click(cards()[1].querySelector('.card-time')!);
    const input = screen.getByLabelText('장면 시간 (초)') as HTMLInputElement;
    expect(input.value).toBe('0.1');
    fireEvent.change(input, { target: { value: '0' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(actions.onDelay).not.toHaveBeenCalled();
    fireEvent.change(input, { target: { value: '0.001' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(actions.onDelay).toHaveBeenLastCalledWith([ids[1]], 20);
    expect(screen.queryByLabelText('장면 시간 (초)')).toBeNull();
    fireEvent.click(cards()[1].querySelector('.card-time')!);
    fireEvent.click(screen.getByRole('button', { name: '1.5초' }));
    expect(actions.onDelay).toHaveBeenLastCalledWith([ids[1]], 1500);
  });

  it('a time a GIF cannot keep is shown as the file will keep it, on the card and while typed', () => {
    const { ids, cards } = setup();
    const project = setDelays(addGifScenes(newProject(), gifOf(2)), [], 0);
    const twoScenes = setDelays(project, [project.scenes[0].id], 25);
    cleanup();
    render(<SceneStrip project={twoScenes} format="gif" currentId={null} onCurrent={vi.fn()} onExclude={vi.fn()} onDelay={vi.fn()} onMove={vi.fn()} />);
    const rounded = cards()[0].querySelector('.card-time')!;
    expect([rounded.textContent, rounded.getAttribute('title')]).toEqual(['0.03초 ✎', '입력한 0.025초는 GIF 에 0.03초로 저장됩니다']);
    expect(cards()[1].querySelector('.card-time')!.getAttribute('title')).toBeNull();
    fireEvent.click(cards()[1].querySelector('.card-time')!);
    fireEvent.change(screen.getByLabelText('장면 시간 (초)'), { target: { value: '0.125' } });
    expect(document.querySelector('.delay-note')!.textContent).toBe('입력한 0.125초는 GIF 에 0.13초로 저장됩니다');
    fireEvent.change(screen.getByLabelText('장면 시간 (초)'), { target: { value: '0.12' } });
    expect(document.querySelector('.delay-note')).toBeNull();
    expect(ids).toHaveLength(6);
  });

  it('a press moved 4 pixels is a click; 5 pixels drag the card to the slot under the pointer', () => {
    const { cards, actions } = setup();
    // jsdom lays nothing out: give each card the place it would have, 136 pixels apart.
    cards().forEach((card, i) => (card.getBoundingClientRect = () => ({ left: i * 136, width: 128 }) as DOMRect));
    fireEvent.pointerDown(cards()[0], { button: 0, pointerId: 1, clientX: 60 });
    fireEvent.pointerMove(cards()[0], { pointerId: 1, buttons: 1, clientX: 64 });
    fireEvent.pointerUp(cards()[0], { pointerId: 1, clientX: 64 });
    expect(actions.onMove).not.toHaveBeenCalled();
    expect(actions.onCurrent).toHaveBeenCalledTimes(1);

    fireEvent.pointerDown(cards()[0], { button: 0, pointerId: 2, clientX: 60 });
    fireEvent.pointerMove(cards()[0], { pointerId: 2, buttons: 1, clientX: 65 });
    expect(cards()[0].classList.contains('is-dragged')).toBe(true);
    fireEvent.pointerMove(cards()[0], { pointerId: 2, buttons: 1, clientX: 390 });
    expect(cards()[3].classList.contains('is-drop-before')).toBe(true);
    fireEvent.pointerUp(cards()[0], { pointerId: 2, clientX: 390 });
    expect(actions.onMove).toHaveBeenCalledWith(0, 2);
    expect(actions.onCurrent).toHaveBeenCalledTimes(1);
  });

  it('a press released where the strip never heard it moves nothing when the pointer comes back', () => {
    const { cards, actions } = setup();
    cards().forEach((card, i) => (card.getBoundingClientRect = () => ({ left: i * 136, width: 128 }) as DOMRect));
    fireEvent.pointerDown(cards()[0], { button: 0, pointerId: 3, clientX: 60 });
    fireEvent.pointerMove(cards()[0], { pointerId: 3, buttons: 1, clientX: 200 });
    // Back over the strip with no button held.
    fireEvent.pointerMove(cards()[2], { pointerId: 3, buttons: 0, clientX: 390 });
    fireEvent.pointerMove(cards()[2], { pointerId: 3, buttons: 0, clientX: 500 });
    fireEvent.pointerUp(cards()[2], { pointerId: 3, clientX: 500 });
    expect(document.querySelector('.is-dragged, .is-drop-before')).toBeNull();
    expect(actions.onMove).not.toHaveBeenCalled();
    expect(actions.onCurrent).not.toHaveBeenCalled();
  });
});

describe('SceneStrip with many scenes', { timeout: 30_000 }, () => {
  it('puts only the cards around the view on the page, and a drag there moves the right scene', () => {
    const { ids, cards, actions } = setup(200);
    const row = document.querySelector<HTMLElement>('.strip-row')!;
    Object.defineProperty(row, 'clientWidth', { configurable: true, value: 680 });
    row.scrollLeft = 136 * 100;
    fireEvent.scroll(row);
    const shown = cards().map((c) => c.dataset.scene);
    expect(shown).toEqual(ids.slice(96, 110));

    // The cards on the page sit where the row would have them; drag the 101st onto the 104th.
    cards().forEach((card, i) => (card.getBoundingClientRect = () => ({ left: (96 + i) * 136 - row.scrollLeft, width: 128 }) as DOMRect));
    fireEvent.pointerDown(cards()[4], { button: 0, pointerId: 1, clientX: 60 });
    fireEvent.pointerMove(cards()[4], { pointerId: 1, buttons: 1, clientX: 70 });
    fireEvent.pointerUp(cards()[4], { pointerId: 1, clientX: 3 * 136 + 80 });
    expect(actions.onMove).toHaveBeenCalledWith(100, 103);
  });
});

describe('SceneStrip pictures', () => {
  it('shows a small copy on the cards of large photos, and small frames as they are', async () => {
    const asked: { paths: string[]; side: number }[] = [];
    let sink!: BridgeSink;
    installBridge(
      createBridge({
        kind: 'window',
        start: (s) => (sink = s),
        send: (id, cmd, args) => {
          const paths = args.paths as string[];
          if (cmd === 'list_pictures') asked.push({ paths, side: args.side as number });
          queueMicrotask(() => sink.reply(id, true, paths.map((p) => p + '.small')));
        },
        fileUrl: (p) => 'url:' + p,
      }),
    );
    const photos = addPhotoScenes(addGifScenes(newProject(), gifOf(2)), {
      path: '/in/big.jpg',
      width: 4000,
      height: 3000,
      totalMs: 1000,
      frames: [{ index: 0, delayMs: 1000, thumbPath: '/cache/big/preview.jpg', srcPath: '/in/big.jpg', width: 4000, height: 3000 }],
    });
    render(<SceneStrip project={photos} format="gif" currentId={null} onCurrent={vi.fn()} onExclude={vi.fn()} onDelay={vi.fn()} onMove={vi.fn()} />);
    const sources = () => [...document.querySelectorAll('.scene-card')].map((c) => c.querySelector('img')?.getAttribute('src') ?? null);
    // The photo's card is empty while its copy is being made.
    expect(sources()).toEqual(['url:/t0', 'url:/t1', null]);
    await act(async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    expect(sources()).toEqual(['url:/t0', 'url:/t1', 'url:/cache/big/preview.jpg.small']);
    expect(asked).toEqual([{ paths: ['/cache/big/preview.jpg'], side: 256 }]);
  });
});
