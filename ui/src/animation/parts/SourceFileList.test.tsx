import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBridge, installBridge, type BridgeSink } from '../../bridge';
import type { ProjectSource } from '../model/project';
import { SourceFileList } from './SourceFileList';

afterEach(() => {
  cleanup();
  installBridge(null);
  delete (HTMLUListElement.prototype as { clientHeight?: number }).clientHeight;
});

const sources = (count: number): ProjectSource[] =>
  Array.from({ length: count }, (_, i) => ({ id: `f${i}`, path: `/in/${i}.jpg`, name: `${i}.jpg`, kind: 'photo', count: 1, thumb: `/cache/${i}/preview.jpg` }));

/** A core that makes a small picture of everything it is asked for, and remembers what it was asked. */
function pictureCore() {
  const asked: string[] = [];
  let sink!: BridgeSink;
  installBridge(
    createBridge({
      kind: 'window',
      start: (s) => (sink = s),
      send: (id, cmd, args) => {
        const paths = cmd === 'list_pictures' ? (args.paths as string[]) : [];
        asked.push(...paths);
        queueMicrotask(() => sink.reply(id, true, paths.map((p) => p + '.small.jpg')));
      },
      fileUrl: (p) => p,
    }),
  );
  return asked;
}

/** Lists are laid out `height` pixels tall, as a browser would (jsdom lays nothing out). */
function listHeight(height: number) {
  Object.defineProperty(HTMLUListElement.prototype, 'clientHeight', { configurable: true, get: () => height });
}

function scrollTo(list: HTMLElement, top: number) {
  list.scrollTop = top;
  fireEvent.scroll(list);
}

const settle = () => act(async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
});
const rowNames = () => [...document.querySelectorAll('.source-row .source-name')].map((n) => n.textContent);

describe('the animation file list', () => {
  it('puts only the rows in view on the page, and asks small pictures of those alone', async () => {
    const asked = pictureCore();
    listHeight(620);
    render(<SourceFileList sources={sources(300)} onRemove={vi.fn()} />);
    const list = document.querySelector<HTMLElement>('.source-list')!;
    await settle();
    const first = rowNames();
    // Ten rows of 62 pixels in view and a few more below; nowhere near 300.
    expect(first[0]).toBe('0.jpg');
    expect(first.length).toBeGreaterThanOrEqual(10);
    expect(first.length).toBeLessThan(30);
    expect(new Set(asked)).toEqual(new Set(first.map((n) => `/cache/${n!.replace('.jpg', '')}/preview.jpg`)));
    expect(document.querySelector<HTMLImageElement>('.source-row img')!.getAttribute('src')).toBe('/cache/0/preview.jpg.small.jpg');

    // Scrolled to row 200: its rows come, the first ones go, and only the new ones are asked for.
    asked.length = 0;
    scrollTo(list, 200 * 62);
    await settle();
    const later = rowNames();
    expect(later).toContain('200.jpg');
    expect(later).toContain('209.jpg');
    expect(later).not.toContain('0.jpg');
    expect(asked.length).toBeGreaterThan(0);
    expect(asked.every((p) => later.includes(p.split('/')[2] + '.jpg'))).toBe(true);
    // The room above the rows stands in for the rows not on the page.
    const room = document.querySelector<HTMLElement>('.source-room')!;
    const firstShown = Number(later[0]!.replace('.jpg', ''));
    expect(room.style.height).toBe(`${firstShown * 62}px`);
  });

  it('asks for no pictures while the list is hidden, and for the rows in view once it is shown', async () => {
    const asked = pictureCore();
    listHeight(0);
    render(<SourceFileList sources={sources(300)} onRemove={vi.fn()} />);
    await settle();
    expect(asked).toEqual([]);
    listHeight(124);
    scrollTo(document.querySelector<HTMLElement>('.source-list')!, 0);
    await settle();
    expect(asked.slice(0, 2)).toEqual(['/cache/0/preview.jpg', '/cache/1/preview.jpg']);
    expect(asked.length).toBeLessThan(12);
  });

  it('gives an unreadable file a taller row for its reason, and counts it in the room above later rows', async () => {
    pictureCore();
    const list = sources(100).map((s, i) => (i % 10 === 0 ? { ...s, error: '파일을 찾을 수 없습니다' } : s));
    listHeight(300);
    render(<SourceFileList sources={list} onRemove={vi.fn()} />);
    scrollTo(document.querySelector<HTMLElement>('.source-list')!, 5000);
    await settle();
    const rows = [...document.querySelectorAll<HTMLElement>('.source-row')];
    const firstShown = Number(rows[0].querySelector('.source-name')!.textContent!.replace('.jpg', ''));
    // Rows 0, 10, 20 … are 16 pixels taller.
    const tallerAbove = Math.ceil(firstShown / 10);
    expect(document.querySelector<HTMLElement>('.source-room')!.style.height).toBe(`${firstShown * 62 + tallerAbove * 16}px`);
    const failed = rows.find((r) => r.classList.contains('is-unreadable'))!;
    expect(failed.style.height).toBe('72px');
    expect(failed.querySelector('.source-error')!.textContent).toBe('파일을 찾을 수 없습니다');
  });
});
