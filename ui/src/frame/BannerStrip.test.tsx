import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BANNER_REFRESH_MS, BannerStrip, type BannerServices } from './BannerStrip';
import type { BannerItem, BannerList } from './bannerList';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const item = (image: string, extra: Partial<BannerItem> = {}): BannerItem => ({
  image,
  src: 'https://b.test/quillo/banner/' + image,
  ...extra,
});

function services(lists: (BannerList | Error)[], clickAnswer: unknown = '') {
  const seen: string[] = [];
  const opened: string[] = [];
  const svc: BannerServices = {
    loadList: vi.fn(async () => {
      const next = lists.length > 1 ? lists.shift()! : lists[0];
      if (next instanceof Error) throw next;
      return next;
    }),
    reportSeen: vi.fn(async (image: string) => {
      seen.push(image);
    }),
    clickUrl: vi.fn(async () => {
      if (clickAnswer instanceof Error) throw clickAnswer;
      return clickAnswer;
    }),
    open: vi.fn(async (url: string) => {
      opened.push(url);
    }),
  };
  return { svc, seen, opened };
}

const settle = () => act(async () => {});
const shownImage = () => document.querySelector('.banner-image')?.getAttribute('src') ?? null;

describe('BannerStrip', () => {
  it('takes no space without banners, whatever the failure', async () => {
    for (const list of [{ items: [], rotateSeconds: 8 }, new Error('배너 목록을 받지 못했습니다 (404 Not Found)')]) {
      const { svc, seen } = services([list]);
      const { container } = render(<BannerStrip services={svc} />);
      await settle();
      expect(container.innerHTML).toBe('');
      expect(seen).toEqual([]);
      cleanup();
    }
  });

  it('rotates, reporting each newly shown name', async () => {
    const { svc, seen } = services([{ items: [item('a.png'), item('b.png'), item('a.png')], rotateSeconds: 3 }]);
    render(<BannerStrip services={svc} />);
    await settle();
    expect(shownImage()).toContain('a.png');
    await act(async () => vi.advanceTimersByTime(3000));
    expect(shownImage()).toContain('b.png');
    await act(async () => vi.advanceTimersByTime(6000)); // third item, then back to the first
    expect(seen).toEqual(['a.png', 'b.png', 'a.png']);
  });

  it('does not rotate a single banner', async () => {
    const { svc, seen } = services([{ items: [item('only.png')], rotateSeconds: 3 }]);
    render(<BannerStrip services={svc} />);
    await settle();
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(shownImage()).toContain('only.png');
    expect(seen).toEqual(['only.png']);
  });

  it('refreshes hourly, keeping the position when it still exists', async () => {
    const three = { items: [item('a.png'), item('b.png'), item('c.png')], rotateSeconds: 600 };
    const two = { items: [item('x.png'), item('y.png')], rotateSeconds: 600 };
    const { svc } = services([three, three, two]);
    render(<BannerStrip services={svc} />);
    await settle();
    await act(async () => vi.advanceTimersByTime(600_000 * 2)); // on c.png
    expect(shownImage()).toContain('c.png');
    await act(async () => vi.advanceTimersByTime(BANNER_REFRESH_MS - 1_200_000));
    expect(svc.loadList).toHaveBeenCalledTimes(2);
    expect(shownImage()).toContain('a.png'); // rotation went on; position 0 kept
    await act(async () => vi.advanceTimersByTime(600_000 * 2)); // position 2
    await act(async () => vi.advanceTimersByTime(BANNER_REFRESH_MS - 1_200_000));
    expect(svc.loadList).toHaveBeenCalledTimes(3);
    expect(shownImage()).toContain('x.png'); // position 2 is gone from a list of two
  });

  it.each([
    ['the counter address', 'https://b.test/quillo/go.php?b=a.png', 'https://b.test/quillo/go.php?b=a.png'],
    ['the own link when the name is refused', '', 'https://shop.test/a'],
    ['the own link when the call fails', new Error('x'), 'https://shop.test/a'],
  ])('opens %s', async (_, clickAnswer, target) => {
    const { svc, opened } = services([{ items: [item('a.png', { link: 'https://shop.test/a' })], rotateSeconds: 8 }], clickAnswer);
    render(<BannerStrip services={svc} />);
    await settle();
    fireEvent.click(document.querySelector('.banner-strip')!);
    await settle();
    expect(opened).toEqual([target]);
  });

  it('does nothing on a click without a link, and shows no hand', async () => {
    const { svc, opened } = services([{ items: [item('a.png', { tip: '봄 세일' })], rotateSeconds: 8 }]);
    render(<BannerStrip services={svc} />);
    await settle();
    const bar = document.querySelector('.banner-strip')!;
    expect(bar.hasAttribute('data-linked')).toBe(false);
    fireEvent.click(bar);
    await settle();
    expect(svc.clickUrl).not.toHaveBeenCalled();
    expect(opened).toEqual([]);
  });

  it('drops a list that arrives after the strip is gone', async () => {
    let resolve!: (l: BannerList) => void;
    const { svc } = services([]);
    svc.loadList = () => new Promise((r) => (resolve = r));
    const { unmount } = render(<BannerStrip services={svc} />);
    unmount();
    resolve({ items: [item('late.png')], rotateSeconds: 8 });
    await settle();
    expect(svc.reportSeen).not.toHaveBeenCalled();
  });
});
