import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge, installBridge, type AnimationSource, type BridgeSink } from '../bridge';
import { keptSettings, resetStoreForTests } from '../frame/storage';
import { AnimationWorkspace } from './AnimationWorkspace';

beforeEach(() => {
  // jsdom lays nothing out; the player only needs the observer to exist.
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      disconnect() {}
    },
  );
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  resetStoreForTests();
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.unstubAllGlobals();
});

function source(path: string, frames: { src: string; delayMs: number }[]): AnimationSource {
  return {
    path,
    width: 40,
    height: 30,
    totalMs: 0,
    frames: frames.map((f, index) => ({ index, delayMs: f.delayMs, thumbPath: f.src + '.thumb', srcPath: f.src, width: 40, height: 30 })),
  };
}

/**
 * A core that loads GIFs of two frames and photos, fails the GIFs it is told to, and builds;
 * its host shows files in the file manager, or answers with the given failure.
 */
function fakeCore({ failing = [] as string[], dialogs = [] as unknown[], revealFailure = null as string | null } = {}) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  let sink!: BridgeSink;
  installBridge(
    createBridge({
      kind: 'window',
      start: (s) => (sink = s),
      send: (id, cmd, args) => {
        // What the page keeps between starts has suites of its own.
        if (cmd === 'shell:store') return queueMicrotask(() => sink.reply(id, true, null));
        calls.push({ cmd, args });
        let reply: [boolean, unknown] = [false, 'unknown command ' + cmd];
        if (cmd === 'gif_load') {
          const path = args.path as string;
          reply = failing.includes(path)
            ? [false, 'GIF 파일을 읽을 수 없습니다: ' + path]
            : [true, source(path, [{ src: path + '#0', delayMs: 100 }, { src: path + '#1', delayMs: 10 }])];
        } else if (cmd === 'images_load') {
          const paths = args.paths as string[];
          const readable = paths.filter((p) => !failing.includes(p));
          const skipped = paths.filter((p) => failing.includes(p)).map((p) => ({ path: p, error: '이미지 해석 실패: ' + p }));
          reply = [true, { ...source(paths[0], readable.map((p) => ({ src: p, delayMs: 1000 }))), skipped }];
        } else if (cmd === 'shell:save_file') {
          reply = [true, dialogs.shift() ?? null];
        } else if (cmd === 'shell:reveal') {
          reply = revealFailure === null ? [true, null] : [false, revealFailure];
        } else if (cmd === 'gif_build') {
          const req = args.req as { outPath: string; frames: unknown[] };
          req.frames.forEach((_, i) => sink.event('gif-build-progress', { done: i + 1, total: req.frames.length }));
          reply = [true, req.outPath];
        }
        queueMicrotask(() => sink.reply(id, ...reply));
      },
      fileUrl: (p) => p,
    }),
  );
  return { calls, drop: (paths: string[]) => act(() => sink.event('drag-drop', { type: 'drop', paths })) };
}

/** A button by its text; the accessible-name search is slow on a screen this size. */
const button = (text: string) => {
  const found = [...document.querySelectorAll('button')].filter((b) => b.textContent === text);
  if (found.length === 0) throw new Error('no button ' + text);
  return found;
};

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));
const loadCalls = (calls: { cmd: string; args: Record<string, unknown> }[]) =>
  calls.filter((c) => c.cmd === 'gif_load' || c.cmd === 'images_load').map((c) => [c.cmd, c.args.path ?? c.args.paths]);

// Each test renders the whole screen in jsdom, which takes seconds on a busy machine.
describe('AnimationWorkspace', { timeout: 30_000 }, () => {
  it('loads dropped GIFs first in the order given, then the photos in name order', async () => {
    const core = fakeCore();
    render(<AnimationWorkspace active />);
    core.drop(['/in/b.gif', '/in/사진10.jpg', '/in/notes.txt', '/in/a.gif', '/in/사진2.jpg', '/in/C.GIF']);
    await flush();
    expect(loadCalls(core.calls)).toEqual([
      ['gif_load', '/in/b.gif'],
      ['gif_load', '/in/a.gif'],
      ['gif_load', '/in/C.GIF'],
      ['images_load', ['/in/사진2.jpg', '/in/사진10.jpg']],
    ]);
    expect(document.querySelectorAll('.scene-card')).toHaveLength(8);
    expect([...document.querySelectorAll('.source-name')].map((e) => e.textContent)).toEqual(['b.gif', 'a.gif', 'C.GIF', '사진2.jpg', '사진10.jpg']);
  });

  it('leaves out a file it cannot read, loads the rest and names the file with its reason', async () => {
    const core = fakeCore({ failing: ['/in/a.gif'] });
    render(<AnimationWorkspace active />);
    core.drop(['/in/b.gif', '/in/a.gif', '/in/c.gif', '/in/p.jpg']);
    await flush();
    expect(loadCalls(core.calls)).toEqual([
      ['gif_load', '/in/b.gif'],
      ['gif_load', '/in/a.gif'],
      ['gif_load', '/in/c.gif'],
      ['images_load', ['/in/p.jpg']],
    ]);
    expect(document.querySelectorAll('.scene-card')).toHaveLength(5);
    expect(document.querySelector('.result-box.warn')!.textContent).toBe(
      '읽지 못한 파일 1개는 빼고 넣었습니다.\na.gif: GIF 파일을 읽을 수 없습니다: /in/a.gif',
    );
  });

  it('reads 20 photos a few at a time: 3 unreadable ones are listed, the other 17 become scenes', async () => {
    const photos = Array.from({ length: 20 }, (_, i) => `/in/사진${i + 1}.jpg`);
    const bad = [photos[2], photos[9], photos[17]];
    const core = fakeCore({ failing: bad });
    render(<AnimationWorkspace active />);
    core.drop(photos);
    await flush();
    const batches = loadCalls(core.calls).map(([, paths]) => paths as string[]);
    expect(batches.every((b) => b.length <= 4)).toBe(true);
    expect(batches.flat()).toEqual(photos);
    expect(document.querySelectorAll('.scene-card')).toHaveLength(17);
    expect(document.querySelector('.result-box.warn')!.textContent).toBe(
      ['읽지 못한 파일 3개는 빼고 넣었습니다.', ...bad.map((p) => `${p.slice(4)}: 이미지 해석 실패: ${p}`)].join('\n'),
    );
  });

  it('ignores drops while another tab is shown', async () => {
    const core = fakeCore();
    render(<AnimationWorkspace active={false} />);
    core.drop(['/in/b.gif']);
    await flush();
    expect(core.calls).toHaveLength(0);
  });

  it('builds the kept scenes with the offered name and counts the file', async () => {
    const core = fakeCore({ dialogs: ['/out/b_c.webp'] });
    render(<AnimationWorkspace active />);
    core.drop(['/in/b.gif']);
    await flush();
    fireEvent.change(screen.getByLabelText('파일 이름'), { target: { value: 'b/c' } });
    fireEvent.click(button('WebP')[0]);
    expect(keptSettings.getItem('nimbet-thumbnail/gif-format/v1')).toBe('webp');
    fireEvent.click(button('빼기')[0]);
    fireEvent.click(button('WebP 내보내기')[0]);
    await flush();
    const save = core.calls.find((c) => c.cmd === 'shell:save_file')!;
    expect(save.args.defaultPath).toBe('b_c.webp');
    const build = core.calls.find((c) => c.cmd === 'gif_build')!;
    expect(build.args.req).toEqual({
      outPath: '/out/b_c.webp',
      frames: [{ path: '/in/b.gif#1', delayMs: 20, scale: 1, x: 0, y: 0 }],
      width: 40,
      height: 30,
      padColor: '#ffffff',
      format: 'webp',
    });
    expect(screen.getByText('1개 내보냈습니다')).toBeTruthy();
  });

  it.each([
    { host: 'shows it', revealFailure: null, warning: null },
    { host: 'fails, with its reason in the warning box', revealFailure: '열지 못했습니다: 파일 관리자가 없습니다', warning: '열지 못했습니다: 파일 관리자가 없습니다' },
  ])('"파일 위치 열기" asks the host for the last built file; the host $host', async ({ revealFailure, warning }) => {
    const core = fakeCore({ dialogs: ['/out/first.gif', '/out/second.gif'], revealFailure });
    render(<AnimationWorkspace active />);
    core.drop(['/in/b.gif']);
    await flush();
    for (let i = 0; i < 2; i++) {
      fireEvent.click(button('GIF 내보내기')[0]);
      await flush();
    }
    fireEvent.click(button('파일 위치 열기')[0]);
    await flush();
    expect(core.calls.filter((c) => c.cmd === 'shell:reveal').map((c) => c.args.path)).toEqual(['/out/second.gif']);
    expect(document.querySelector('.result-box.warn')?.textContent ?? null).toBe(warning);
    expect(screen.getByText('2개 내보냈습니다')).toBeTruthy();
  });

  it('a cancelled save dialog is not an error and builds nothing', async () => {
    const core = fakeCore({ dialogs: [null] });
    render(<AnimationWorkspace active />);
    core.drop(['/in/b.gif']);
    await flush();
    fireEvent.click(button('GIF 내보내기')[0]);
    await flush();
    expect(core.calls.some((c) => c.cmd === 'gif_build')).toBe(false);
    expect(document.querySelector('.result-box')).toBeNull();
  });

  it('Ctrl+Z undoes the last edit, but not while typing in the title', async () => {
    const core = fakeCore();
    render(<AnimationWorkspace active />);
    core.drop(['/in/b.gif']);
    await flush();
    fireEvent.click(button('1초')[0]);
    expect([...document.querySelectorAll('.card-time')].map((e) => e.textContent)).toEqual(['1초 ✎', '1초 ✎']);
    const title = screen.getByLabelText('파일 이름');
    title.focus();
    fireEvent.keyDown(window, { key: 'z', ctrlKey: true });
    expect(document.querySelector('.card-time')!.textContent).toBe('1초 ✎');
    title.blur();
    fireEvent.keyDown(window, { key: 'Z', ctrlKey: true });
    expect([...document.querySelectorAll('.card-time')].map((e) => e.textContent)).toEqual(['0.1초 ✎', '0.02초 ✎']);
  });

  it('undo steps back through every change, adds and the title included, and redo walks forward again', async () => {
    const core = fakeCore();
    render(<AnimationWorkspace active />);
    const state = () => ({
      files: [...document.querySelectorAll('.source-name')].map((e) => e.textContent),
      times: [...document.querySelectorAll('.card-time')].map((e) => e.textContent),
      title: document.querySelector<HTMLInputElement>('#anim-title')?.value ?? null,
    });
    const key = (init: KeyboardEventInit) => act(() => void fireEvent.keyDown(window, init));
    core.drop(['/in/a.gif']);
    await flush();
    fireEvent.click(button('1초')[0]);
    fireEvent.click(button('1초')[0]); // changes nothing: no step of its own
    core.drop(['/in/b.gif']);
    await flush();
    fireEvent.change(screen.getByLabelText('파일 이름'), { target: { value: '새 이름' } });
    const edited = state();
    expect(edited).toEqual({ files: ['a.gif', 'b.gif'], times: ['1초 ✎', '1초 ✎', '0.1초 ✎', '0.02초 ✎'], title: '새 이름' });

    const undos: ReturnType<typeof state>[] = [];
    for (let i = 0; i < 4; i++) {
      key({ key: 'z', ctrlKey: true });
      undos.push(state());
    }
    expect(undos).toEqual([
      { ...edited, title: 'a' },
      { files: ['a.gif'], times: ['1초 ✎', '1초 ✎'], title: 'a' },
      { files: ['a.gif'], times: ['0.1초 ✎', '0.02초 ✎'], title: 'a' },
      // The first add undone: the empty workspace's drop panel, with no title field.
      { files: [], times: [], title: null },
    ]);

    key({ key: 'Z', ctrlKey: true, shiftKey: true });
    key({ key: 'y', ctrlKey: true });
    key({ key: 'Z', ctrlKey: true, shiftKey: true });
    key({ key: 'y', ctrlKey: true });
    expect(state()).toEqual(edited);
  });

  it('clearing everything is one step back, and a new batch after it is undone first', async () => {
    const core = fakeCore();
    render(<AnimationWorkspace active />);
    core.drop(['/in/a.gif']);
    await flush();
    fireEvent.click(button('전체 삭제')[0]);
    fireEvent.click(button('전체 삭제')[1]);
    core.drop(['/in/b.gif']);
    await flush();
    const files = () => [...document.querySelectorAll('.source-name')].map((e) => e.textContent);
    expect(files()).toEqual(['b.gif']);
    act(() => void fireEvent.keyDown(window, { key: 'z', ctrlKey: true }));
    expect(files()).toEqual([]);
    act(() => void fireEvent.keyDown(window, { key: 'z', ctrlKey: true }));
    expect(files()).toEqual(['a.gif']);
  });

  it('Space plays and stops, but a focused button or box takes Space for itself', async () => {
    const core = fakeCore();
    render(<AnimationWorkspace active />);
    core.drop(['/in/b.gif']);
    await flush();
    const playing = () => document.querySelector('[aria-label="멈추기 (스페이스바)"]') !== null;
    const chip = button('1초')[0];
    chip.focus();
    act(() => void fireEvent.keyDown(chip, { key: ' ', code: 'Space' }));
    const outside = screen.getByLabelText('영역 벗어나기');
    act(() => void fireEvent.keyDown(outside, { key: ' ', code: 'Space' }));
    expect(playing()).toBe(false);
    act(() => void fireEvent.keyDown(document.body, { key: ' ', code: 'Space' }));
    expect(playing()).toBe(true);
  });

  it('a card picked while playing stops playback on the picked scene', async () => {
    const core = fakeCore();
    render(<AnimationWorkspace active />);
    core.drop(['/in/a.gif', '/in/b.gif']);
    await flush();
    const position = () => document.querySelector('.player-position')!.textContent;
    expect(position()).toMatch(/^1\/4장/);
    act(() => void fireEvent.keyDown(document.body, { key: ' ', code: 'Space' }));
    expect(document.querySelector('[aria-label="멈추기 (스페이스바)"]')).not.toBeNull();
    const card = document.querySelectorAll<HTMLElement>('.scene-card')[2];
    fireEvent.pointerDown(card, { button: 0, pointerId: 1, clientX: 10 });
    fireEvent.pointerUp(card, { button: 0, pointerId: 1, clientX: 10 });
    expect(document.querySelector('[aria-label="재생 (스페이스바)"]')).not.toBeNull();
    expect(position()).toMatch(/^3\/4장/);
  });

  it('a stored format other than GIF or WebP starts as GIF', async () => {
    keptSettings.setItem('nimbet-thumbnail/gif-format/v1', 'still');
    const core = fakeCore();
    render(<AnimationWorkspace active />);
    core.drop(['/in/b.gif']);
    await flush();
    expect(button('GIF 내보내기')[0]).toBeTruthy();
    expect(button('GIF')[0].getAttribute('aria-pressed')).toBe('true');
  });
});
