import { describe, expect, it } from 'vitest';
import { loadCases } from '../../testing/cases';
import { namePlanner, outputBase, outputExtension, planOutputNames, sampleOutputName, sanitizeName } from './outputPlan';
import type { PhotoEntry } from './photoEntry';
import type { AnimSave } from './settings';

interface Case {
  why: string;
  naming: string;
  animFormat: AnimSave;
  channels: { name: string; width: number; height: number; format: string }[];
  photos: { path: string; animated: boolean }[];
  expect: string[][];
}

function photo(path: string, extra: Partial<PhotoEntry> = {}): PhotoEntry {
  return { path, name: path.split('/').pop()!, width: 10, height: 10, fileSize: 1, animated: false, frameCount: 1, crops: {}, ...extra };
}

describe('planOutputNames', () => {
  it.each(loadCases<{ cases: Case[] }>('output_plan').cases)('$why', (c) => {
    const photos = c.photos.map((p) => ({ name: p.path.split('/').pop()!, animated: p.animated }));
    const plan = planOutputNames(photos, c.channels, c.naming, c.animFormat);
    expect(plan.map((row) => row.map((p) => p.name.replace(/\\/g, '/')))).toEqual(c.expect);
    // Marked renamed exactly where the name is not the one the scheme alone gives.
    plan.forEach((row, i) =>
      row.forEach((p, k) => {
        const natural = outputBase(c.channels[k], photos[i].name, c.naming) + '.' + outputExtension(c.channels[k], photos[i], c.animFormat);
        expect(p.renamed).toBe(p.name !== natural);
      }),
    );
  });
});

describe('sanitizeName', () => {
  it.each([
    ['A/B: 1', 'A_B_ 1'],
    [' . ', '채널'],
    ['\u3000상점\u0085', '상점'],
    ['a..', 'a'],
  ])('%j becomes %j', (text, name) => expect(sanitizeName(text)).toBe(name));
});

describe('sampleOutputName', () => {
  const channels = [{ name: '쿠팡', width: 1000, height: 1000, format: 'png' }];
  const first = photo('/a/shoe.jpg');
  const second = photo('/b/shoe.jpg');
  const broken = photo('/c/shoe.jpg', { error: '파일 정보 읽기 실패: 파일이나 폴더가 없습니다' });

  it('shows the number the selected photo gets in the whole export', () => {
    expect(sampleOutputName([first, second], first, channels, 'prefix', 'gif')).toBe('쿠팡_1000x1000_shoe.png');
    expect(sampleOutputName([first, broken, second], second, channels, 'prefix', 'gif')).toBe('쿠팡_1000x1000_shoe (2).png');
  });

  it('counts a collision with a later channel of an earlier photo', () => {
    const two = [
      { name: 'x', width: 10, height: 10, format: 'png' },
      { name: 'x', width: 20, height: 20, format: 'png' },
    ];
    const a = photo('/in/a.jpg');
    expect(sampleOutputName([a], a, two, 'suffix', 'gif')).toBe('a_x.png');
    expect(planOutputNames([a], two, 'suffix', 'gif')[0][1].name).toBe('a_x (2).png');
  });

  it('names an unreadable photo as if exported alone, and nothing without a channel', () => {
    expect(sampleOutputName([first, broken], broken, channels, 'prefix', 'gif')).toBe('쿠팡_1000x1000_shoe.png');
    expect(sampleOutputName([first], first, [], 'prefix', 'gif')).toBeNull();
  });
});

describe('namePlanner', () => {
  const channels = [
    { name: '쿠팡', width: 1000, height: 1000, format: 'png' },
    { name: '자사몰', width: 800, height: 800, format: 'jpg' },
  ];
  const list = [photo('/a/shoe.jpg'), photo('/b/shoe.jpg'), photo('/c/bag.gif', { animated: true })];

  it('answers as planOutputNames does, and plans again only when a name could change', () => {
    const plan = namePlanner();
    const first = plan(list, channels, 'prefix', 'gif');
    expect(first).toEqual(planOutputNames(list, channels, 'prefix', 'gif'));
    // A crop moved: new photo objects, the same names.
    const cropped = list.map((p) => ({ ...p, crops: { '1:1': { x: 1, y: 2, w: 3, h: 4 } } }));
    expect(plan(cropped, channels, 'prefix', 'gif')).toBe(first);
    const changes: [string, () => ReturnType<typeof plan>][] = [
      ['a photo renamed', () => plan([list[0], photo('/b/shoe (2).jpg'), list[2]], channels, 'prefix', 'gif')],
      ['a photo turned animated', () => plan([list[0], { ...list[1], animated: true }, list[2]], channels, 'prefix', 'gif')],
      ['a photo fewer', () => plan(list.slice(1), channels, 'prefix', 'gif')],
      ['other channels', () => plan(list, channels.slice(0, 1), 'prefix', 'gif')],
      ['another scheme', () => plan(list, channels, 'suffix', 'gif')],
      ['another animation format', () => plan(list, channels, 'suffix', 'webp')],
    ];
    let before = first;
    for (const [what, change] of changes) {
      const after = change();
      expect(after, what).not.toBe(before);
      before = after;
    }
    expect(plan(list, channels, 'suffix', 'webp')).toEqual(planOutputNames(list, channels, 'suffix', 'webp'));
  });

  it('gives sampleOutputName the same names as planning afresh', () => {
    const plan = namePlanner();
    for (const selected of [...list, photo('/d/gone.jpg', { error: '파일 정보 읽기 실패' })]) {
      expect(sampleOutputName(list, selected, channels, 'prefix', 'gif', plan)).toBe(sampleOutputName(list, selected, channels, 'prefix', 'gif'));
    }
  });
});
