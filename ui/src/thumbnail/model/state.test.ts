import { describe, expect, it } from 'vitest';
import type { ImageInfo } from '../../bridge';
import { DEFAULT_CHANNELS } from './presets';
import { activeGroup, initialState, newPaths, selectedPhoto, workspaceReducer, type WorkspaceState } from './state';

const settings = { outDir: '/stored', naming: 'prefix', allowOutside: false, padColor: '#ffffff', animSave: 'gif', autoMargin: 8 } as const;
const info = (path: string, extra: Partial<ImageInfo> = {}): ImageInfo => ({
  path,
  name: path.split('/').pop()!,
  width: 400,
  height: 300,
  fileSize: 10,
  animated: false,
  frameCount: 1,
  stillPath: null,
  error: null,
  ...extra,
});
const start = () => initialState(DEFAULT_CHANNELS.map((c) => ({ ...c })), { ...settings });
const run = (s: WorkspaceState, ...actions: Parameters<typeof workspaceReducer>[1][]) => actions.reduce(workspaceReducer, s);

describe('adding photos', () => {
  it('asks only about paths not in the list yet, each once', () => {
    const s = run(start(), { type: 'photosAdded', infos: [info('/a/1.jpg')] });
    expect(newPaths(s.photos, ['/a/1.jpg', '/a/2.jpg', '/a/2.jpg', '/A/1.jpg'])).toEqual(['/a/2.jpg', '/A/1.jpg']);
    expect(newPaths(s.photos, ['/a/1.jpg'])).toEqual([]);
  });

  it('takes the folder of the first photos only, and selects the first new one', () => {
    let s = run(start(), { type: 'photosAdded', infos: [info('/shop/a.jpg'), info('/shop/b.jpg')] });
    expect(s.settings.outDir).toBe('/shop');
    expect(s.selectedPath).toBe('/shop/a.jpg');
    s = run(s, { type: 'photosAdded', infos: [info('/other/c.jpg'), info('/shop/a.jpg')] });
    expect(s.settings.outDir).toBe('/shop');
    expect(s.photos.map((p) => p.path)).toEqual(['/shop/a.jpg', '/shop/b.jpg', '/other/c.jpg']);
    expect(s.selectedPath).toBe('/shop/a.jpg');
  });

  it('leaves the folder alone when the first photos are copies of dropped files', () => {
    const s = run(start(), { type: 'photosAdded', infos: [info('/home/u/.cache/drops/1-ab/a.jpg')], folderless: true });
    expect(s.settings.outDir).toBe('/stored');
    expect(s.selectedPath).toBe('/home/u/.cache/drops/1-ab/a.jpg');
  });

  it('copies the record, dropping null still paths and errors', () => {
    const s = run(start(), {
      type: 'photosAdded',
      infos: [info('/x/bad.jpg', { width: 0, height: 0, error: '파일 읽기 실패: x' }), info('/x/m.gif', { animated: true, frameCount: 9, stillPath: '/t/f.png' })],
    });
    expect(s.photos[0]).toEqual({ path: '/x/bad.jpg', name: 'bad.jpg', width: 0, height: 0, fileSize: 10, animated: false, frameCount: 1, error: '파일 읽기 실패: x', crops: {} });
    expect('stillPath' in s.photos[0]).toBe(false);
    expect(s.photos[1]).toMatchObject({ animated: true, frameCount: 9, stillPath: '/t/f.png' });
    expect('error' in s.photos[1]).toBe(false);
  });
});

describe('selection', () => {
  it('falls back to the first photo, and removing the selected one clears the selection', () => {
    let s = run(start(), { type: 'photosAdded', infos: [info('/a/1.jpg'), info('/a/2.jpg')] }, { type: 'photoSelected', path: '/a/2.jpg' });
    expect(selectedPhoto(s)?.path).toBe('/a/2.jpg');
    s = run(s, { type: 'photoRemoved', path: '/a/2.jpg' });
    expect(s.selectedPath).toBeNull();
    expect(selectedPhoto(s)?.path).toBe('/a/1.jpg');
    s = run(s, { type: 'photosCleared' });
    expect(selectedPhoto(s)).toBeNull();
  });

  it('turns selection mode off when another photo is selected', () => {
    const s = run(start(), { type: 'photosAdded', infos: [info('/a/1.jpg'), info('/a/2.jpg')] }, { type: 'selectingChanged', on: true });
    expect(run(s, { type: 'photoSelected', path: '/a/1.jpg' }).selecting).toBe(true);
    expect(run(s, { type: 'photoSelected', path: '/a/2.jpg' }).selecting).toBe(false);
  });

  it('takes the active group by key, else the first group of the enabled channels', () => {
    const s = start();
    expect(activeGroup(s)?.key).toBe('1:1');
    expect(activeGroup(run(s, { type: 'groupSelected', key: '4:5' }))?.key).toBe('4:5');
    const none = run(s, { type: 'channelsChanged', channels: s.channels.map((c) => ({ ...c, enabled: false })) });
    expect(activeGroup(none)).toBeNull();
  });
});

describe('edits', () => {
  const zoom = { src: { x: 0, y: 0, w: 10, h: 10 }, dest: { x: 0, y: 0, w: 20, h: 20 } };
  it('keeps no empty inset list, and undo gives insets back with the crop', () => {
    let s = run(start(), { type: 'photosAdded', infos: [info('/a/1.jpg')] });
    s = run(s, { type: 'zoomsChanged', path: '/a/1.jpg', zooms: [zoom] });
    s = run(s, { type: 'cropChanged', path: '/a/1.jpg', key: '1:1', crop: { x: 1, y: 2, w: 3, h: 3 } });
    s = run(s, { type: 'zoomsChanged', path: '/a/1.jpg', zooms: [] });
    expect('zooms' in s.photos[0]).toBe(false);
    s = run(s, { type: 'undo' });
    expect(s.photos[0].zooms).toEqual([zoom]);
    s = run(s, { type: 'undo' });
    expect(s.photos[0].crops).toEqual({});
    expect(s.photos[0].zooms).toEqual([zoom]);
    s = run(s, { type: 'undo' });
    expect('zooms' in s.photos[0]).toBe(false);
  });

  it('clamps every stored crop when allow-outside is turned off, not when it stays off', () => {
    let s = run(start(), { type: 'settingChanged', settings: { allowOutside: true } }, { type: 'photosAdded', infos: [info('/a/1.jpg')] });
    s = run(s, { type: 'cropChanged', path: '/a/1.jpg', key: '1:1', crop: { x: -100, y: -50, w: 400, h: 400 } });
    s = run(s, { type: 'settingChanged', settings: { allowOutside: false } });
    expect(s.photos[0].crops['1:1']).toEqual({ x: 0, y: 0, w: 300, h: 300 });
  });
});

describe('the export state', () => {
  it('starts at zero, takes the latest progress, and ignores late events after the end', () => {
    let s = run(start(), { type: 'exportFinished', result: null, error: '이전 오류' }, { type: 'exportStarted', outDir: '/out', total: 10 });
    expect(s).toMatchObject({ progress: { done: 0, total: 10 }, lastError: null, lastResult: null });
    expect(s.settings.outDir).toBe('/out');
    s = run(s, { type: 'exportProgressed', progress: { done: 7, total: 10 } }, { type: 'exportProgressed', progress: { done: 6, total: 10 } });
    expect(s.progress).toEqual({ done: 6, total: 10 });
    s = run(s, { type: 'exportFinished', result: { total: 10, ok: 10, failed: [], outDir: '/out' }, error: null });
    expect(run(s, { type: 'exportProgressed', progress: { done: 10, total: 10 } }).progress).toBeNull();
  });
});

describe('batch framing', () => {
  const crop = (x: number) => ({ x, y: 0, w: 100, h: 100 });
  const curve = [
    { x: 0, y: 30 },
    { x: 255, y: 255 },
  ];

  it('is one undo step for every photo it changed, marks included', () => {
    let s = run(
      start(),
      { type: 'photosAdded', infos: [info('/a'), info('/b'), info('/c')] },
      { type: 'cropChanged', path: '/a', key: '1:1', crop: crop(1) },
      { type: 'curveChanged', path: '/b', curve },
    );
    const before = s.photos;
    s = run(s, {
      type: 'batchApplied',
      changes: [
        { path: '/a', crops: { '1:1': crop(10) }, framing: 'auto' },
        { path: '/b', crops: { '1:1': crop(20) }, framing: null, curve: null, zooms: [{ src: crop(0), dest: crop(5) }] },
        { path: '/c', crops: {}, framing: 'missed' },
      ],
    });
    expect(s.photos.map((p) => [p.crops['1:1']?.x, p.framing, p.curve, p.zooms?.length])).toEqual([
      [10, 'auto', undefined, undefined],
      [20, undefined, undefined, 1],
      [undefined, 'missed', undefined, undefined],
    ]);
    // One Ctrl+Z gives every photo back, whichever is shown.
    s = run(s, { type: 'photoSelected', path: '/c' }, { type: 'undo' });
    expect(s.photos).toEqual(before);
  });

  it('a crop set by hand drops the auto mark, and undoing the hand edit brings it back', () => {
    let s = run(start(), { type: 'photosAdded', infos: [info('/a')] }, { type: 'batchApplied', changes: [{ path: '/a', crops: { '1:1': crop(10) }, framing: 'auto' }] });
    s = run(s, { type: 'cropChanged', path: '/a', key: '1:1', crop: crop(11) });
    expect(s.photos[0].framing).toBeUndefined();
    s = run(s, { type: 'undo' });
    expect(s.photos[0]).toMatchObject({ framing: 'auto', crops: { '1:1': crop(10) } });
  });

  it('ticks follow the list', () => {
    let s = run(start(), { type: 'photosAdded', infos: [info('/a'), info('/b')] }, { type: 'tickToggled', path: '/a' }, { type: 'tickToggled', path: '/b' });
    expect(s.ticked).toEqual(['/a', '/b']);
    s = run(s, { type: 'tickToggled', path: '/a' }, { type: 'photoRemoved', path: '/b' });
    expect(s.ticked).toEqual([]);
  });
});
