import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge, installBridge, type BridgeSink } from '../bridge';
import { App } from './App';
import {
  SAVE_MAX_WAIT_MS,
  SAVE_QUIET_MS,
  UNREADABLE_NOTICE,
  flushStore,
  keptSettings,
  openStore,
  resetStoreForTests,
  saveSession,
  saveSessionSoon,
  storeNotice,
} from './storage';
import { BOUNDARY_RESTART, BOUNDARY_TITLE, WorkspaceBoundary } from './WorkspaceBoundary';

const PRESETS = 'nimbet-thumbnail/presets/v1';
const STORE = { id: 'ch-store', name: '스토어', width: 600, height: 600, format: 'jpg', quality: 85, enabled: true };

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/**
 * A host whose store answers `kept` to a read; writes are answered at once, or held
 * until `release` when `holdWrites` is set. Other commands answer null.
 */
function fakeHost(kept: Record<string, unknown> = {}, { holdWrites = false } = {}) {
  const calls: Call[] = [];
  const held: (() => void)[] = [];
  let sink!: BridgeSink;
  installBridge(
    createBridge({
      kind: 'window',
      start: (s) => (sink = s),
      send: (id, cmd, args) => {
        calls.push({ cmd, args });
        const answer = (ok: boolean, value: unknown) => queueMicrotask(() => sink.reply(id, ok, value));
        if (cmd === 'list_pictures') return answer(true, (args.paths as string[]).map(() => null));
        if (cmd !== 'shell:store') return answer(cmd.startsWith('banner_') ? false : true, cmd.startsWith('banner_') ? 'off' : null);
        if (args.op === 'read') {
          return answer(true, { settings: {}, settingsKept: true, thumbnail: null, animation: null, setAside: [], missing: {}, ...kept });
        }
        if (args.op === 'set_aside') return answer(true, (args.slot === 'settings' ? 'settings' : 'session-' + args.slot) + '.json.bad');
        if (holdWrites) held.push(() => sink.reply(id, true, null));
        else answer(true, null);
      },
      fileUrl: (p) => 'file://' + p,
    }),
  );
  const writes = (slot: string) => calls.filter((c) => c.args.op === 'write' && c.args.slot === slot).map((c) => c.args.value);
  return { calls, writes, release: () => held.splice(0).forEach((r) => r()) };
}

beforeEach(() => {
  resetStoreForTests();
  localStorage.clear();
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      disconnect() {}
    },
  );
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the kept settings', () => {
  it('are read once and every change is written whole, keys and texts as they are', async () => {
    const host = fakeHost({ settings: { [PRESETS]: JSON.stringify([STORE]), 'nimbet-thumbnail/naming/v1': 'folder' } });
    await openStore();
    expect(keptSettings.getItem('nimbet-thumbnail/naming/v1')).toBe('folder');
    keptSettings.setItem('nimbet-thumbnail/pad-color/v1', '#112233');
    keptSettings.setItem('nimbet-thumbnail/pad-color/v1', '#112233');
    await flushStore();
    expect(host.writes('settings')).toEqual([
      { [PRESETS]: JSON.stringify([STORE]), 'nimbet-thumbnail/naming/v1': 'folder', 'nimbet-thumbnail/pad-color/v1': '#112233' },
    ]);
  });

  it.each([
    ['never kept before: the origin storage is brought over once', false, 1],
    ['kept before: the origin storage is not looked at', true, 0],
  ])('%s', async (_, settingsKept, written) => {
    localStorage.setItem(PRESETS, JSON.stringify([STORE]));
    localStorage.setItem('someone-else/key', 'x');
    const host = fakeHost({ settingsKept, settings: settingsKept ? { 'nimbet-thumbnail/naming/v1': 'suffix' } : {} });
    await openStore();
    await flushStore();
    expect(host.writes('settings')).toHaveLength(written);
    if (written) expect(host.writes('settings')[0]).toEqual({ [PRESETS]: JSON.stringify([STORE]) });
    expect(keptSettings.getItem(PRESETS)).toBe(settingsKept ? null : JSON.stringify([STORE]));
    expect(keptSettings.getItem('someone-else/key')).toBeNull();
  });

  it('a program out of reach starts the page as new, with its work in memory', async () => {
    installBridge(
      createBridge({
        kind: 'http',
        start: () => {},
        send: () => {
          throw new Error('offline');
        },
        fileUrl: (p) => p,
      }),
    );
    await openStore();
    keptSettings.setItem('nimbet-thumbnail/naming/v1', 'folder');
    await flushStore();
    expect(keptSettings.getItem('nimbet-thumbnail/naming/v1')).toBe('folder');
    expect(storeNotice()).toContain('작업 내용을 저장하지 못했습니다');
  });
});

describe('writes of one slot', () => {
  it('go out one at a time and only the newest waiting one is sent', async () => {
    const host = fakeHost({}, { holdWrites: true });
    await openStore();
    saveSession('thumbnail', { n: 1 });
    saveSession('thumbnail', { n: 2 });
    saveSession('thumbnail', { n: 3 });
    await Promise.resolve();
    expect(host.writes('thumbnail')).toEqual([{ n: 1 }]);
    host.release();
    await vi.waitFor(() => expect(host.writes('thumbnail')).toEqual([{ n: 1 }, { n: 3 }]));
    host.release();
    await flushStore();
  });

  it('are made shortly after the last change, and at least once a second while changes keep coming', async () => {
    const host = fakeHost();
    await openStore();
    vi.useFakeTimers();
    let n = 0;
    // A drag: a change every 50 ms for two seconds.
    for (let t = 0; t < 2000; t += 50) {
      n++;
      saveSessionSoon('animation', () => ({ n }));
      await vi.advanceTimersByTimeAsync(50);
    }
    const during = host.writes('animation').length;
    expect(during).toBeGreaterThanOrEqual(1);
    expect(during).toBeLessThanOrEqual(2000 / SAVE_MAX_WAIT_MS);
    await vi.advanceTimersByTimeAsync(SAVE_QUIET_MS);
    expect(host.writes('animation').at(-1)).toEqual({ n });
    expect(host.writes('animation').length).toBeLessThan(n / 5);
  });
});

/** Starts the page as the program does: the store first, then the frame. */
async function startPage(kept: Record<string, unknown>) {
  const host = fakeHost(kept);
  await openStore();
  render(<App />);
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
  return host;
}

const photo = (path: string, extra: Record<string, unknown> = {}) => ({
  path,
  name: path.split('/').pop(),
  width: 2000,
  height: 1000,
  fileSize: 1536,
  animated: false,
  frameCount: 1,
  crops: { '1:1': { x: 500, y: 0, w: 1000, h: 1000 } },
  ...extra,
});
const project = (extra: Record<string, unknown> = {}) => ({
  project: {
    title: '봄 신상',
    sources: [{ id: 'f1', path: '/p/a.png', name: 'a.png', kind: 'photo', count: 1, thumb: '/t/a.jpg' }],
    scenes: [{ id: 's2', src: '/p/a.png', thumb: '/t/a.jpg', baseMs: 1000, width: 40, height: 30, origin: 'f1' }],
    excluded: [],
    delays: {},
    size: { width: 0, height: 0 },
    allowOutside: false,
    places: {},
    ...extra,
  },
});

const onePhoto = { photos: [photo('/p/good.png')] };
const channelNames = () => [...document.querySelectorAll('.channel-name')].map((e) => e.textContent);

// Each damaged or hostile record: the page still comes up with both workspaces, keeps
// what was good, and says once what it could not use.
describe('bad kept work never blanks the page', () => {
  const cases: [string, Record<string, unknown>, string | null, () => void][] = [
    ['a channel list with a null and an {} entry', { settings: { [PRESETS]: JSON.stringify([null, STORE, {}]) }, thumbnail: onePhoto }, '채널 목록', () => {
      expect(channelNames()).toEqual(['스토어']);
    }],
    ['a channel list that is not JSON', { settings: { [PRESETS]: '[{"id":"x",' }, thumbnail: onePhoto }, '채널 목록', () => {
      expect(channelNames()).toEqual(['쿠팡+스마트스토어', '자사몰']);
    }],
    ['a settings file the program set aside', { setAside: ['settings.json.bad'], settingsKept: true, thumbnail: onePhoto }, 'settings.json.bad', () => {
      expect(channelNames()).toEqual(['쿠팡+스마트스토어', '자사몰']);
    }],
    ['a photo with a crop of 2^31 pixels', { thumbnail: { photos: [photo('/p/big.png', { crops: { '1:1': { x: 0, y: 0, w: 2 ** 31, h: 2 ** 31 } } })] } }, '사진 목록', () => {
      expect(document.querySelector('.photo-name')?.textContent).toBe('big.png');
    }],
    ['a photo list of null, a number and {} beside a good photo', { thumbnail: { photos: [null, 5, {}, photo('/p/good.png')] } }, '사진 목록', () => {
      expect([...document.querySelectorAll('.photo-name')].map((e) => e.textContent)).toEqual(['good.png']);
    }],
    ['a thumbnail session that is a string', { thumbnail: 'oops' }, '사진 목록', () => {
      expect(screen.getByText('채널 썸네일 만들기')).toBeTruthy();
    }],
    ['a photo with a NaN curve and a 2^31 inset', { thumbnail: { photos: [photo('/p/c.png', { curve: [{ x: 0, y: null }], zooms: [{ src: { x: 0, y: 0, w: 2 ** 31, h: 1 }, dest: { x: 0, y: 0, w: 1, h: 1 } }] })] } }, '사진 목록', () => {
      expect(document.querySelector('.photo-name')?.textContent).toBe('c.png');
    }],
    ['a project of scenes from no source and a canvas of 2^31', { animation: project({ scenes: [...project().project.scenes, { id: 's9', src: '/x', thumb: '/x', baseMs: 100, width: 4, height: 4, origin: 'nobody' }], size: { width: 2 ** 31, height: 5 } }) }, 'GIF 편집 작업', () => {
      expect(document.querySelector('.source-name')?.textContent).toBe('a.png');
    }],
    ['a project that is a number', { animation: { project: 7 } }, 'GIF 편집 작업', () => {
      expect(screen.getByText('움직이는 GIF 만들기')).toBeTruthy();
    }],
    ['a photo deleted since the last start', { thumbnail: { photos: [photo('/p/gone.png')] }, missing: { '/p/gone.png': '파일 읽기 실패: No such file or directory' } }, null, () => {
      const row = document.querySelector('.photo-row')!;
      expect(row.classList.contains('is-unreadable')).toBe(true);
      expect(row.querySelector('[data-testid="photo-reason"]')?.textContent).toBe('파일 읽기 실패: No such file or directory');
    }],
    ['an animation source deleted since the last start', { animation: project(), missing: { '/p/a.png': '파일 읽기 실패: No such file or directory' } }, null, () => {
      expect(document.querySelector('.source-error')?.textContent).toBe('파일 읽기 실패: No such file or directory');
    }],
  ];

  it.each(cases)('%s', async (_, kept, named, shows) => {
    const host = await startPage(kept);
    expect(screen.getByRole('tab', { name: '썸네일 변환' })).toBeTruthy();
    expect(screen.queryByText(BOUNDARY_TITLE)).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'GIF 편집' }));
    shows();
    const notices = screen.queryAllByRole('alert');
    if (named === null) {
      expect(notices).toHaveLength(0);
    } else {
      expect(notices).toHaveLength(1);
      expect(notices[0].textContent).toContain(UNREADABLE_NOTICE);
      expect(notices[0].textContent).toContain(named);
      // Records the page could not use are kept aside before the next write replaces them.
      if (!kept.setAside) expect(host.calls.some((c) => c.args.op === 'set_aside')).toBe(true);
    }
  });
});

describe('a workspace that fails to draw', () => {
  function Failing(): never {
    throw new Error('그릴 수 없는 기록');
  }

  it('shows its own message, leaves the rest alone, and starts afresh without the kept work', async () => {
    const host = fakeHost();
    await openStore();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    function Maybe() {
      return fail ? <Failing /> : <p>새 화면</p>;
    }
    render(
      <>
        <WorkspaceBoundary slot="thumbnail">
          <Maybe />
        </WorkspaceBoundary>
        <p>다른 화면</p>
      </>,
    );
    expect(screen.getByText(BOUNDARY_TITLE)).toBeTruthy();
    expect(screen.getByText('그릴 수 없는 기록')).toBeTruthy();
    expect(screen.getByText('다른 화면')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByText(BOUNDARY_RESTART));
    expect(screen.getByText('새 화면')).toBeTruthy();
    await flushStore();
    expect(host.writes('thumbnail')).toEqual([{}]);
  });
});
