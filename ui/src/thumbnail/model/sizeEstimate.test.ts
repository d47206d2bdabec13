import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OutputSize, OutputSizeRequest } from '../../bridge';
import { buildExportRequest } from './exportRequest';
import type { PhotoEntry } from './photoEntry';
import type { ChannelPreset } from './presets';
import { cardSize, estimateText, REMEMBERED, SETTLE_MS, sizeRequest, SizeEstimates, type SizeAnswer } from './sizeEstimate';

const photo: PhotoEntry = {
  path: '/shop/a.jpg',
  name: 'a.jpg',
  width: 2000,
  height: 1000,
  fileSize: 1,
  animated: false,
  frameCount: 1,
  crops: { '1:1': { x: 100, y: 0, w: 1000, h: 1000 } },
};
const channel: ChannelPreset = { id: 'c1', name: '스토어', width: 1000, height: 1000, format: 'jpg', quality: 90, enabled: true, maxBytes: 150_000 };

const size = (bytes: number | null, more: Partial<OutputSize> = {}): OutputSize => ({
  bytes,
  fits: true,
  quality: 90,
  palette: false,
  problem: null,
  ...more,
});

describe('the request of one card', () => {
  it('is the export request of that photo and channel', () => {
    const edited = { ...photo, curve: [{ x: 0, y: 0.1 }, { x: 1, y: 1 }], zooms: [{ src: { x: 0, y: 0, w: 10, h: 10 }, dest: { x: 20, y: 20, w: 40, h: 40 } }] };
    const whole = buildExportRequest([edited], [channel], { outDir: '', naming: 'prefix', padColor: '#102030', animSave: 'gif' });
    expect(sizeRequest(edited, channel, '#102030', 'gif').request).toEqual({
      item: whole.items[0],
      channel: whole.channels[0],
      padColor: '#102030',
      animFormat: 'gif',
    });
  });

  it('has a key that changes with everything that changes the file, and only with that', () => {
    const key = (p: PhotoEntry, c: ChannelPreset, pad = '#ffffff', anim: 'gif' | 'still' = 'gif') => sizeRequest(p, c, pad, anim).key;
    const base = key(photo, channel);
    const changed = [
      key({ ...photo, path: '/shop/b.jpg' }, channel),
      key({ ...photo, crops: { '1:1': { x: 101, y: 0, w: 1000, h: 1000 } } }, channel),
      key({ ...photo, curve: [{ x: 0, y: 0.2 }, { x: 1, y: 1 }] }, channel),
      key(photo, { ...channel, quality: 80 }),
      key(photo, { ...channel, maxBytes: 200_000 }),
      key(photo, { ...channel, format: 'png' }),
      key(photo, { ...channel, width: 800 }),
      key(photo, channel, '#000000'),
      key(photo, channel, '#ffffff', 'still'),
      key({ ...photo, padColor: '#102030' }, channel),
    ];
    for (const k of changed) expect(k).not.toBe(base);
    expect(new Set(changed).size).toBe(changed.length);
    expect(key(photo, { ...channel, name: '다른 이름', id: 'c2' })).toBe(base);
    // A crop of a group the channel does not use is still part of the item, as in the export.
    expect(key({ ...photo, crops: { ...photo.crops, '4:5': { x: 0, y: 0, w: 800, h: 1000 } } }, channel)).not.toBe(base);
  });
});

describe('what a card shows', () => {
  it.each([
    [999, '약 999B'],
    [1000, '약 1KB'],
    [419_600, '약 420KB'],
    [999_400, '약 999KB'],
    [1_000_000, '약 1.0MB'],
    [2_345_678, '약 2.3MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(estimateText(bytes)).toBe(text);
  });

  it.each<[string, SizeAnswer | undefined, ReturnType<typeof cardSize>]>([
    ['nothing while unknown', undefined, null],
    ['nothing when the core could not tell', { error: '이미지 해석 실패' }, null],
    ['nothing for a moving animation', { size: size(null) }, null],
    ['nothing for a host that answered nothing', { size: null as unknown as OutputSize }, null],
    ['the size of a file that fits', { size: size(123_456) }, { text: '약 123KB', over: false, tip: null }],
    [
      'a palette PNG, said in the tip',
      { size: size(900_000, { palette: true, quality: null }) },
      { text: '약 900KB', over: false, tip: '최대 용량에 맞추려고 256색 PNG로 저장됩니다.' },
    ],
    [
      'a file over the ceiling, marked, with the export’s text',
      { size: size(180_000, { fits: false, problem: '파일 용량을 150KB 이하로 줄일 수 없습니다: 가장 작게 만든 파일이 151.2KB입니다.' }) },
      { text: '약 180KB', over: true, tip: '파일 용량을 150KB 이하로 줄일 수 없습니다: 가장 작게 만든 파일이 151.2KB입니다.' },
    ],
  ])('%s', (_, answer, shown) => {
    expect(cardSize(answer, 150_000)).toEqual(shown);
  });
});

describe('asking the core', () => {
  const wanted = (i: number) => ({ key: `k${i}`, request: { item: { path: `/p${i}`, crops: {} } } as unknown as OutputSizeRequest });
  let asked: { request: OutputSizeRequest; resolve: (s: OutputSize) => void; reject: (e: Error) => void }[];
  let replied: number;
  let answers: number;
  let estimates: SizeEstimates;

  const ask = (request: OutputSizeRequest) =>
    new Promise<OutputSize>((resolve, reject) => asked.push({ request, resolve, reject }));
  const paths = () => asked.map((a) => a.request.item.path);
  const answerNext = async (s: OutputSize) => {
    asked[replied++].resolve(s);
    await vi.advanceTimersByTimeAsync(0);
  };

  beforeEach(() => {
    vi.useFakeTimers();
    asked = [];
    replied = 0;
    answers = 0;
    estimates = new SizeEstimates(ask, () => answers++);
  });
  afterEach(() => {
    estimates.stop();
    vi.useRealTimers();
  });

  it('waits for the edits to settle and asks only about the last state', async () => {
    estimates.want([wanted(1)]);
    await vi.advanceTimersByTimeAsync(SETTLE_MS - 1);
    estimates.want([wanted(2)]);
    await vi.advanceTimersByTimeAsync(SETTLE_MS - 1);
    estimates.want([wanted(3)]);
    await vi.advanceTimersByTimeAsync(SETTLE_MS - 1);
    expect(paths()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(paths()).toEqual(['/p3']);
  });

  it('asks one card at a time and keeps each answer under its key', async () => {
    estimates.want([wanted(1), wanted(2)]);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(paths()).toEqual(['/p1']);
    await answerNext(size(1000));
    expect(paths()).toEqual(['/p1', '/p2']);
    expect(estimates.answer('k1')).toEqual({ size: size(1000) });
    expect(estimates.answer('k2')).toBeUndefined();
    asked[1].reject(new Error('이미지 해석 실패'));
    await vi.advanceTimersByTimeAsync(0);
    expect(estimates.answer('k2')).toEqual({ error: '이미지 해석 실패' });
    expect(answers).toBe(2);
  });

  it('never asks again about a state it has answered', async () => {
    estimates.want([wanted(1)]);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    await answerNext(size(1000));
    estimates.want([wanted(2)]);
    estimates.want([wanted(1)]);
    await vi.advanceTimersByTimeAsync(SETTLE_MS * 3);
    expect(paths()).toEqual(['/p1']);
    expect(estimates.answer('k1')).toEqual({ size: size(1000) });
  });

  it('a change while one is worked out waits for it, then goes on with the settled list', async () => {
    estimates.want([wanted(1), wanted(2)]);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    estimates.want([wanted(3)]);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    // The drag's passing states are never asked about, and nothing runs beside the request in flight.
    estimates.want([wanted(4)]);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(paths()).toEqual(['/p1']);
    await answerNext(size(1000));
    expect(estimates.answer('k1')).toEqual({ size: size(1000) });
    expect(paths()).toEqual(['/p1', '/p4']);
  });

  it('forgets the oldest answers beyond its limit', async () => {
    for (let i = 0; i <= REMEMBERED; i++) {
      estimates.want([wanted(i)]);
      await vi.advanceTimersByTimeAsync(SETTLE_MS);
      await answerNext(size(i + 1));
    }
    expect(estimates.answer('k0')).toBeUndefined();
    expect(estimates.answer('k1')).toEqual({ size: size(2) });
    expect(estimates.answer(`k${REMEMBERED}`)).toEqual({ size: size(REMEMBERED + 1) });
  });

  it('stopped, it asks nothing more and tells nobody', async () => {
    estimates.want([wanted(1), wanted(2)]);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    estimates.stop();
    await answerNext(size(1000));
    expect(paths()).toEqual(['/p1']);
    expect(answers).toBe(0);
    estimates.want([wanted(3)]);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(paths()).toEqual(['/p1']);
  });
});
