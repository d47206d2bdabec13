import { describe, expect, it } from 'vitest';
import { initialUpdateState, offerFor, updateReducer, type UpdateAction, type UpdateState } from './updateState';

const found: UpdateAction = { type: 'found', version: '0.2.0', currentVersion: '0.1.12' };

function run(actions: UpdateAction[], from: UpdateState = initialUpdateState): UpdateState {
  return actions.reduce(updateReducer, from);
}

const chunk = (n: number): UpdateAction => ({ type: 'download', progress: { event: 'Progress', chunkLength: n } });
const started = (length?: number | null): UpdateAction => ({
  type: 'download',
  progress: { event: 'Started', contentLength: length },
});
const finished: UpdateAction = { type: 'download', progress: { event: 'Finished' } };

describe('update percentage', () => {
  it('follows the bytes but stays below 100 until the download finishes', () => {
    const steps = [found, { type: 'install' } as UpdateAction, started(1000), chunk(4), chunk(500)];
    expect(run(steps).percent).toBe(50);
    expect(run([...steps, chunk(490)]).percent).toBe(99); // 99.4 rounds to 99
    expect(run([...steps, chunk(496)]).percent).toBe(99); // all bytes in, not finished
    expect(run([...steps, chunk(496), finished]).percent).toBe(100);
  });

  it.each([undefined, null, 0])('stays at 0 with content length %j, then jumps to 100', (length) => {
    const steps: UpdateAction[] = [found, { type: 'install' }, started(length), chunk(10_000)];
    expect(run(steps).percent).toBe(0);
    expect(run([...steps, finished]).percent).toBe(100);
  });

  it('starts over from 0 on a retry', () => {
    const failedHalfway = run([found, { type: 'install' }, started(100), chunk(60), { type: 'failed', error: 'x' }]);
    const retry = run([{ type: 'install' }, started(100), chunk(10)], failedHalfway);
    expect(retry).toMatchObject({ stage: 'downloading', percent: 10, error: null });
  });
});

describe('update stages', () => {
  it.each<[string, UpdateAction[], Partial<UpdateState>]>([
    ['a found release', [found], { stage: 'found', version: '0.2.0', currentVersion: '0.1.12' }],
    ['install', [found, { type: 'install' }], { stage: 'downloading', percent: 0 }],
    ['install done', [found, { type: 'install' }, finished, { type: 'installed' }], { stage: 'ready' }],
    ['a failure', [found, { type: 'install' }, { type: 'failed', error: '서명' }], { stage: 'failed', error: '서명' }],
    ['dismiss', [found, { type: 'dismiss' }], { stage: 'idle' }],
    ['dismiss after failure', [found, { type: 'install' }, { type: 'failed', error: 'x' }, { type: 'dismiss' }], { stage: 'idle' }],
    ['install without a release', [{ type: 'install' }], { stage: 'idle' }],
    ['a check during the download', [found, { type: 'install' }, { ...found, version: '0.3.0' }], { stage: 'downloading', version: '0.2.0' }],
    ['a check once installed', [found, { type: 'install' }, { type: 'installed' }, { ...found, version: '0.3.0' }], { stage: 'ready', version: '0.2.0' }],
    ['a check after failure', [found, { type: 'install' }, { type: 'failed', error: 'x' }, { ...found, version: '0.3.0' }], { stage: 'found', version: '0.3.0', error: null }],
  ])('%s', (_, actions, expected) => {
    expect(run(actions)).toMatchObject(expected);
  });

  it('lets no second download start while one runs', () => {
    const downloading = run([found, { type: 'install' }, started(100), chunk(50)]);
    expect(updateReducer(downloading, { type: 'install' })).toBe(downloading);
  });
});

describe('offerFor', () => {
  const release = { version: '0.2.0', currentVersion: '0.1.12' };
  it.each([
    ['nothing found', null, null, null],
    ['a release', release, null, found],
    ['the skipped version', release, '0.2.0', null],
    ['another version than the skipped one', release, '0.1.13', found],
  ])('%s', (_, result, skipped, action) => {
    expect(offerFor(result, skipped)).toEqual(action);
  });
});
