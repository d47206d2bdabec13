import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge, installBridge, type BridgeSink } from '../bridge';
import { App } from './App';
import { resetStoreForTests } from './storage';

beforeEach(() => resetStoreForTests());
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.unstubAllGlobals();
});

/** A core and host double that answers the dialog and image_info like the real ones. */
function fakeCore(dialogAnswers: unknown[]) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  let sink!: BridgeSink;
  installBridge(
    createBridge({
      kind: 'window',
      start: (s) => (sink = s),
      send: (id, cmd, args) => {
        // The banner strip asks for its list at start; these tests are about the workspaces.
        // Nor is what the page keeps between starts.
        if (!cmd.startsWith('banner_') && cmd !== 'shell:store') calls.push({ cmd, args });
        let reply: [boolean, unknown];
        if (cmd === 'shell:store') reply = [true, null];
        else if (cmd === 'shell:open_files') reply = [true, dialogAnswers.shift() ?? []];
        else if (cmd === 'image_info')
          reply = [
            true,
            (args.paths as string[]).map((p) => ({
              path: p,
              name: p.slice(p.lastIndexOf('/') + 1),
              width: 4,
              height: 3,
              fileSize: 10,
              animated: false,
              frameCount: 1,
              stillPath: null,
              error: null,
            })),
          ];
        else if (cmd === 'gif_load') reply = [false, 'GIF 파일을 읽을 수 없습니다: 테스트'];
        else reply = [false, 'unknown command ' + cmd];
        queueMicrotask(() => sink.reply(id, ...reply));
      },
      fileUrl: (p) => p,
    }),
  );
  return { calls, drop: (payload: unknown) => act(() => sink.event('drag-drop', payload)) };
}

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));
const workspace = (name: string) => document.querySelector(`[data-workspace="${name}"]`) as HTMLElement;

describe('App', () => {
  it('starts on the thumbnail tab; switching hides the other workspace and keeps its state', async () => {
    const core = fakeCore([['/p/a.jpg']]);
    render(<App />);
    expect(screen.getByRole('tab', { name: '썸네일 변환' }).getAttribute('aria-selected')).toBe('true');
    expect(workspace('gif').hidden).toBe(true);

    fireEvent.click(screen.getByText('채널 썸네일 만들기'));
    await flush();
    expect(core.calls.map((c) => c.cmd)).toEqual(['shell:open_files', 'image_info']);
    expect(workspace('thumbnail').textContent).toContain('a.jpg');

    fireEvent.click(screen.getByRole('tab', { name: 'GIF 편집' }));
    expect(workspace('thumbnail').hidden).toBe(true);
    expect(workspace('gif').hidden).toBe(false);
    core.drop({ type: 'drop', paths: ['/p/x.gif'] });
    await flush();
    expect(workspace('gif').textContent).toContain('GIF 파일을 읽을 수 없습니다: 테스트');

    fireEvent.click(screen.getByRole('tab', { name: '썸네일 변환' }));
    expect(workspace('thumbnail').textContent).toContain('a.jpg');
    fireEvent.click(screen.getByRole('tab', { name: 'GIF 편집' }));
    expect(workspace('gif').textContent).toContain('GIF 파일을 읽을 수 없습니다: 테스트');
  });

  it('drops reach only the shown workspace, and other extensions are ignored', async () => {
    const core = fakeCore([]);
    render(<App />);
    core.drop({ type: 'drop', paths: ['/d/b.png', '/d/readme.txt', '/d/c.gif'] });
    await flush();
    // The first photo is probed alone, so its row shows as soon as it is read.
    expect(core.calls).toEqual([
      { cmd: 'image_info', args: { paths: ['/d/b.png'] } },
      { cmd: 'image_info', args: { paths: ['/d/c.gif'] } },
    ]);
    await vi.waitFor(() => expect(workspace('gif').textContent).toContain('움직이는 GIF 만들기'));
  });

  it('draws the hidden workspace after the first paint, or at once when its tab is chosen, and keeps both', async () => {
    // Frames that never come: the hidden workspace waits until it is shown.
    vi.stubGlobal('requestAnimationFrame', () => 1);
    vi.stubGlobal('cancelAnimationFrame', () => {});
    const core = fakeCore([['/p/a.jpg']]);
    render(<App />);
    await flush();
    expect(workspace('gif').textContent).toBe('');
    fireEvent.click(screen.getByText('채널 썸네일 만들기'));
    await flush();
    expect(core.calls.map((c) => c.cmd)).toEqual(['shell:open_files', 'image_info']);

    fireEvent.click(screen.getByRole('tab', { name: 'GIF 편집' }));
    expect(workspace('gif').textContent).toContain('움직이는 GIF 만들기');
    fireEvent.click(screen.getByRole('tab', { name: '썸네일 변환' }));
    expect(workspace('thumbnail').textContent).toContain('a.jpg');
    expect(workspace('gif').textContent).toContain('움직이는 GIF 만들기');
  });

  it('draws the hidden workspace once a frame has been painted', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => frames.push(f));
    vi.stubGlobal('cancelAnimationFrame', () => {});
    fakeCore([]);
    render(<App />);
    await flush();
    expect(workspace('gif').textContent).toBe('');
    act(() => frames.forEach((f) => f(0)));
    await flush();
    expect(workspace('gif').textContent).toContain('움직이는 GIF 만들기');
    expect(workspace('gif').hidden).toBe(true);
  });

  it('a cancelled pick calls nothing else', async () => {
    const core = fakeCore([[]]);
    render(<App />);
    fireEvent.click(screen.getByText('채널 썸네일 만들기'));
    await flush();
    expect(core.calls.map((c) => c.cmd)).toEqual(['shell:open_files']);
    expect(screen.getByText('채널 썸네일 만들기')).toBeTruthy();
  });
});
