import { describe, expect, it } from 'vitest';
import type { ImageInfo } from '../../bridge';
import { DEFAULT_CHANNELS } from './presets';
import { initialState, workspaceReducer, type DispatchedAction, type WorkspaceState } from './state';
import { workOf } from './workHistory';

const settings = { outDir: '', naming: 'prefix', allowOutside: false, padColor: '#ffffff', animSave: 'gif', autoMargin: 8 } as const;
const info = (path: string, width = 400, height = 300): ImageInfo => ({
  path,
  name: path.slice(1),
  width,
  height,
  fileSize: 10,
  animated: false,
  frameCount: 1,
  stillPath: null,
  error: null,
});
const crop = (x: number) => ({ x, y: 0, w: 100, h: 100 });
const square = { key: '1:1', ratio: 1 };
const curve = [
  { x: 0, y: 40 },
  { x: 255, y: 255 },
];
const zoom = { src: crop(0), dest: crop(50) };
const run = (s: WorkspaceState, ...actions: DispatchedAction[]) => actions.reduce(workspaceReducer, s);
/** Two photos, /a framed by hand and /b with a curve, as the history's first state. */
const worked = () => {
  const s = run(
    initialState(DEFAULT_CHANNELS.map((c) => ({ ...c })), { ...settings }),
    { type: 'photosAdded', infos: [info('/a'), info('/b')] },
    { type: 'cropChanged', path: '/a', key: '1:1', crop: crop(5) },
    { type: 'curveChanged', path: '/b', curve },
  );
  return { ...s, history: { past: [], future: [], lastTag: '', lastTime: 0 } };
};
const work = (s: WorkspaceState) => {
  const { selectedPath: _, ...rest } = workOf(s);
  return rest;
};

describe('thumbnail history: every change to the work is one step, undone and redone exactly', () => {
  it.each<[string, DispatchedAction]>([
    ['adding photos', { type: 'photosAdded', infos: [info('/c'), info('/d')] }],
    ['removing a photo', { type: 'photoRemoved', path: '/a' }],
    ['clearing the list', { type: 'photosCleared' }],
    ['a crop', { type: 'cropChanged', path: '/a', key: '1:1', crop: crop(9) }],
    ['insets', { type: 'zoomsChanged', path: '/b', zooms: [zoom] }],
    ['a curve', { type: 'curveChanged', path: '/a', curve }],
    ['fit whole, with allow-outside coming on', { type: 'fitWholeToggled', path: '/a', group: square }],
    ['allow-outside', { type: 'settingChanged', settings: { allowOutside: true } }],
    ['a batch framing', { type: 'batchApplied', changes: [{ path: '/a', crops: { '1:1': crop(1) }, framing: 'auto' }, { path: '/b', crops: {}, framing: 'missed', curve: null }] }],
    ['a batch framing that pads with the backdrop', { type: 'batchApplied', changes: [{ path: '/a', crops: { '1:1': crop(-20) }, framing: 'auto', padColor: '#eeeeee' }] }],
    ['a photo\'s own pad colour', { type: 'padColorChanged', path: '/b', color: '#102030' }],
  ])('%s', (_, action) => {
    const before = worked();
    const after = run(before, action);
    expect(work(after)).not.toEqual(work(before));
    expect(after.history.past).toHaveLength(1);
    const undone = run(after, { type: 'undo' });
    expect(work(undone)).toEqual(work(before));
    const redone = run(undone, { type: 'redo' });
    expect(work(redone)).toEqual(work(after));
    // Nothing further either way: the steps are used up, and the state stays as it is.
    expect(run(redone, { type: 'redo' })).toBe(redone);
    expect(run(run(redone, { type: 'undo' }), { type: 'undo' })).toEqual(run(redone, { type: 'undo' }));
  });

  it('a photo\'s own pad colour: set by a framing, picked again, carried back to none, each undone in turn', () => {
    let s = run(worked(), { type: 'batchApplied', changes: [{ path: '/a', crops: { '1:1': crop(-20) }, framing: 'auto', padColor: '#eeeeee' }] });
    s = run(s, { type: 'padColorChanged', path: '/a', color: '#0a0b0c' });
    s = run(s, { type: 'batchApplied', changes: [{ path: '/a', crops: { '1:1': crop(-20) }, framing: null, padColor: null }] });
    expect('padColor' in s.photos[0]).toBe(false);
    const colours = [s];
    for (let i = 0; i < 3; i++) colours.push(run(colours[i], { type: 'undo' }));
    expect(colours.map((t) => t.photos[0].padColor)).toEqual([undefined, '#0a0b0c', '#eeeeee', undefined]);
    // The other photo never had one, and the workspace's stays as it was.
    expect(colours.every((t) => t.photos[1].padColor === undefined && t.settings.padColor === '#ffffff')).toBe(true);
  });

  it('fit whole is one step: crop, remembered crop and the switch come back together', () => {
    const before = worked();
    const fitted = run(before, { type: 'fitWholeToggled', path: '/a', group: square });
    expect(fitted.settings.allowOutside).toBe(true);
    expect(fitted.remembered).toEqual({ '/a|1:1': crop(5) });
    const back = run(fitted, { type: 'undo' });
    expect([back.settings.allowOutside, back.remembered, back.photos[0].crops]).toEqual([false, {}, { '1:1': crop(5) }]);
    // Toggled off again, the crop before fitting comes back and the memory of it goes.
    const off = run(fitted, { type: 'fitWholeToggled', path: '/a', group: square });
    expect([off.photos[0].crops['1:1'], off.remembered, off.history.past.length]).toEqual([crop(5), {}, 2]);
  });

  it.each<[string, DispatchedAction[]]>([
    ['a crop set to what it is', [{ type: 'cropChanged', path: '/a', key: '1:1', crop: crop(5) }]],
    ['a curve set to what it is', [{ type: 'curveChanged', path: '/b', curve: curve.map((p) => ({ ...p })) }]],
    ['photos already in the list', [{ type: 'photosAdded', infos: [info('/a')] }]],
    ['removing a photo not in the list', [{ type: 'photoRemoved', path: '/zz' }]],
    ['an empty inset list on a photo with none', [{ type: 'zoomsChanged', path: '/a', zooms: [] }]],
    ['fit whole on a photo of the channel proportions', [{ type: 'fitWholeToggled', path: '/sq', group: square }]],
    ['a framing that changes nothing', [{ type: 'batchApplied', changes: [{ path: '/a', crops: { '1:1': crop(5) }, framing: null }] }]],
    ['selecting, ticking, a pad colour', [{ type: 'photoSelected', path: '/b' }, { type: 'tickToggled', path: '/a' }, { type: 'settingChanged', settings: { padColor: '#000000' } }]],
  ])('no step for a change that changes nothing: %s', (_, actions) => {
    const before = run(worked(), { type: 'photosAdded', infos: [info('/sq', 300, 300)] });
    const after = run(before, ...actions);
    expect(after.history).toEqual(before.history);
    expect(run(after, { type: 'undo' }).photos.map((p) => p.path)).toEqual(['/a', '/b']);
  });

  it.each<[string, DispatchedAction[], number]>([
    ['quick curve edits of one photo', [0, 300, 900].map((at) => ({ type: 'curveChanged', path: '/a', curve: [{ x: 0, y: at / 10 }, { x: 255, y: 255 }], tag: 'curve:/a', at })), 1],
    ['curve edits after a pause', [0, 800].map((at) => ({ type: 'curveChanged', path: '/a', curve: [{ x: 0, y: at / 10 + 1 }, { x: 255, y: 255 }], tag: 'curve:/a', at })), 2],
    ['a slow drag under one gesture', [0, 5000, 60_000].map((at) => ({ type: 'cropChanged', path: '/a', key: '1:1', crop: crop(at / 1000 + 10), tag: 'gesture:x', at, windowMs: Infinity })), 1],
    [
      'an addition in parts, interrupted by a crop',
      [
        { type: 'photosAdded', infos: [info('/c')], tag: 'gesture:add', at: 0, windowMs: Infinity },
        { type: 'cropChanged', path: '/a', key: '1:1', crop: crop(30) },
        { type: 'photosAdded', infos: [info('/d')], tag: 'gesture:add', at: 10, windowMs: Infinity },
      ],
      3,
    ],
    [
      'an addition in parts with a selection in between',
      [
        { type: 'photosAdded', infos: [info('/c')], tag: 'gesture:add', at: 0, windowMs: Infinity },
        { type: 'photoSelected', path: '/c' },
        { type: 'photosAdded', infos: [info('/d')], tag: 'gesture:add', at: 10, windowMs: Infinity },
      ],
      1,
    ],
    ['untagged crops', [{ type: 'cropChanged', path: '/a', key: '1:1', crop: crop(1) }, { type: 'cropChanged', path: '/a', key: '1:1', crop: crop(2) }], 2],
  ])('merging: %s → %i steps', (_, actions, steps) => {
    const s = run(worked(), ...actions);
    expect(s.history.past).toHaveLength(steps);
    // However merged, undoing every step gives the start back.
    expect(work(Array.from({ length: steps }).reduce<WorkspaceState>((t) => run(t, { type: 'undo' }), s))).toEqual(work(worked()));
  });

  it('clear-all forgets the remembered crops; undo brings everything back, redo clears again', () => {
    let s = run(worked(), { type: 'fitWholeToggled', path: '/a', group: square }, { type: 'photoSelected', path: '/b' });
    const full = s;
    s = run(s, { type: 'photosCleared' });
    expect([s.photos, s.remembered]).toEqual([[], {}]);
    // The same photo added again starts afresh: fitting it remembers its fresh centred crop, not the old one.
    s = run(s, { type: 'photosAdded', infos: [info('/a')] });
    expect(s.photos[0].crops).toEqual({});
    const refit = run(s, { type: 'fitWholeToggled', path: '/a', group: square }, { type: 'fitWholeToggled', path: '/a', group: square });
    expect(refit.photos[0].crops['1:1']).toEqual({ x: 50, y: 0, w: 300, h: 300 });
    // Undo goes back through the addition, then the clear-all, with nothing lost.
    s = run(s, { type: 'undo' });
    expect(s.photos).toEqual([]);
    s = run(s, { type: 'undo' });
    expect(work(s)).toEqual(work(full));
    expect(s.selectedPath).toBe('/b');
    s = run(s, { type: 'redo' });
    expect([s.photos, s.remembered, s.selectedPath]).toEqual([[], {}, null]);
    s = run(s, { type: 'redo' });
    expect(s.photos.map((p) => [p.path, p.crops])).toEqual([['/a', {}]]);
  });

  it('a new change forgets what could be redone', () => {
    let s = run(worked(), { type: 'cropChanged', path: '/a', key: '1:1', crop: crop(7) }, { type: 'undo' });
    expect(s.history.future).toHaveLength(1);
    s = run(s, { type: 'curveChanged', path: '/a', curve });
    expect(s.history.future).toHaveLength(0);
    expect(run(s, { type: 'redo' })).toBe(s);
  });

  it('an undo that takes the shown photo away falls back, and ends selection mode', () => {
    let s = run(worked(), { type: 'photosAdded', infos: [info('/c')] }, { type: 'photoSelected', path: '/c' }, { type: 'selectingChanged', on: true }, { type: 'tickToggled', path: '/c' });
    s = run(s, { type: 'undo' });
    expect([s.photos.length, s.selectedPath, s.selecting, s.ticked]).toEqual([2, '/a', false, []]);
  });
});
