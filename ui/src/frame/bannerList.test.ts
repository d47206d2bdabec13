import { describe, expect, it } from 'vitest';
import { bannerImageName, fetchBanners, parseBannerList, rotateSecondsOf, shuffle } from './bannerList';

const ORIGIN = 'https://banners.test';

describe('rotateSecondsOf', () => {
  it.each([
    [1, 3],
    [1000, 600],
    [7.9, 7],
    [600.5, 600],
    ['12', 12],
    [null, 3], // null converts to 0
    [undefined, 8],
    ['soon', 8],
    [{}, 8],
    [Infinity, 8],
  ])('%j gives %i', (value, seconds) => {
    expect(rotateSecondsOf(value)).toBe(seconds);
  });

  it('reads the field of the list, missing or not', () => {
    expect(parseBannerList({ rotateSeconds: 20 }, ORIGIN).rotateSeconds).toBe(20);
    expect(parseBannerList({}, ORIGIN).rotateSeconds).toBe(8);
    expect(parseBannerList({ rotateSeconds: null }, ORIGIN).rotateSeconds).toBe(3);
  });
});

describe('bannerImageName', () => {
  it.each([
    ['spring.png', 'spring.png'],
    ['C:\\ads\\spring.JPG', 'spring.JPG'],
    ['/x/y/ a.webp ', 'a.webp'],
    ['봄 세일.gif', '봄 세일.gif'], // the page shows it; only the core refuses to report it
    ['a.jpeg', 'a.jpeg'],
    ['a.bmp', 'a.bmp'],
    ['noextension', null],
    ['icon.svg', null],
    ['folder/', null],
    ['  ', null],
    [42, null],
  ])('%j gives %j', (value, name) => {
    expect(bannerImageName(value)).toBe(name);
  });
});

describe('parseBannerList', () => {
  it('keeps checked items with their address, link, tip and background', () => {
    const list = parseBannerList(
      {
        items: [
          { image: 'ads/봄 세일.png', link: ' https://shop.test/a ', tip: ' 봄 ', bg: '#fff' },
          { image: 'b.jpg', link: 'HTTP://shop.test/b', tip: '   ', bg: '' },
          { image: 'c.gif', link: 'ftp://shop.test/c' },
          { image: 'd.gif', link: 'shop.test/d', enabled: 0 },
          { image: 'e.gif', enabled: false },
          { image: 'f.svg' },
          'g.png',
          null,
          ['h.png'],
        ],
      },
      ORIGIN,
    );
    expect(list.items).toEqual([
      {
        image: '봄 세일.png',
        src: ORIGIN + '/quillo/banner/%EB%B4%84%20%EC%84%B8%EC%9D%BC.png',
        link: 'https://shop.test/a',
        tip: '봄',
        bg: '#fff',
      },
      { image: 'b.jpg', src: ORIGIN + '/quillo/banner/b.jpg', link: 'HTTP://shop.test/b' },
      { image: 'c.gif', src: ORIGIN + '/quillo/banner/c.gif' },
      { image: 'd.gif', src: ORIGIN + '/quillo/banner/d.gif' },
    ]);
  });

  it.each([null, 'text', 3, [], { items: 'x' }, { items: { image: 'a.png' } }])(
    'gives no items for %j',
    (data) => {
      expect(parseBannerList(data, ORIGIN).items).toEqual([]);
    },
  );
});

describe('shuffle', () => {
  it('swaps each position with one drawn from 0…i, last position first', () => {
    // Draws of 0 move the first element to the end step by step.
    expect(shuffle([1, 2, 3, 4], () => 0)).toEqual([2, 3, 4, 1]);
    // Draws just below 1 pick i itself: nothing moves.
    expect(shuffle([1, 2, 3, 4], () => 0.999)).toEqual([1, 2, 3, 4]);
  });

  it('reaches every order of three with equal weight', () => {
    const counts = new Map<string, number>();
    const draws = [0, 1 / 3, 2 / 3];
    for (const a of draws) {
      for (const b of [0, 0.5]) {
        const seq = [a, b];
        const key = shuffle(['x', 'y', 'z'], () => seq.shift()!).join('');
        counts.set(key, (counts.get(key) ?? 0) + 1);
      }
    }
    expect(counts.size).toBe(6);
    expect([...counts.values()].every((n) => n === 1)).toBe(true);
  });
});

describe('fetchBanners', () => {
  it('parses and shuffles the list the core returns', async () => {
    const text = JSON.stringify({ rotateSeconds: 5, items: [{ image: 'a.png' }, { image: 'b.png' }] });
    const list = await fetchBanners(async () => text, ORIGIN, () => 0);
    expect(list.rotateSeconds).toBe(5);
    expect(list.items.map((i) => i.image)).toEqual(['b.png', 'a.png']);
  });

  it.each([
    ['a failed call', () => Promise.reject('배너 목록을 받지 못했습니다 (404 Not Found)')],
    ['broken JSON', async () => '{"items": ['],
    ['a non-text answer', async () => null],
  ])('falls back to the empty list on %s', async (_, fetchText) => {
    await expect(fetchBanners(fetchText, ORIGIN)).resolves.toEqual({ items: [], rotateSeconds: 8 });
  });
});
