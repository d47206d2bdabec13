import { describe, expect, it } from 'vitest';
import { listWindow, OVERSCAN_ROWS, rowOffsets, scrollToReveal } from './listWindow';

// The photo list's two row heights: a photo's, and a failed photo's with its reason.
const ROW_PX = 58;
const REASON_ROW_PX = 84;

const plain = (count: number) => rowOffsets(Array.from({ length: count }, () => ROW_PX));
// Every seventh photo failed and shows its reason on a taller row.
const mixed = (count: number) => rowOffsets(Array.from({ length: count }, (_, i) => (i % 7 === 3 ? REASON_ROW_PX : ROW_PX)));

describe('the rows a long photo list puts on the page', () => {
  // A list 600 pixels tall spans 11 rows of 58 (10 whole, one cut) and 6 more either side.
  it.each([
    { what: 'at the top', count: 500, scrollTop: 0, height: 600, first: 0, last: 17 },
    { what: 'half a row past row 100', count: 500, scrollTop: ROW_PX * 100 + 30, height: 600, first: 94, last: 117 },
    { what: 'at the very end', count: 500, scrollTop: ROW_PX * 500 - 600, height: 600, first: 483, last: 500 },
    { what: 'a short list', count: 8, scrollTop: 0, height: 600, first: 0, last: 8 },
    { what: 'scrolled past the end of a list that shrank', count: 20, scrollTop: ROW_PX * 100, height: 600, first: 3, last: 20 },
    { what: 'not laid out yet', count: 500, scrollTop: 0, height: 0, first: 0, last: 26 },
    { what: 'an empty list', count: 0, scrollTop: 0, height: 600, first: 0, last: 0 },
  ])('$what: rows $first to $last', ({ count, scrollTop, height, first, last }) => {
    const offsets = plain(count);
    const shown = listWindow(offsets, scrollTop, height);
    expect([shown.first, shown.last]).toEqual([first, last]);
    expect(shown.before).toBe(first * ROW_PX);
    expect(shown.before + (last - first) * ROW_PX + shown.after).toBe(count * ROW_PX);
  });

  it('covers the view with taller failed rows among the others, at every scroll position', () => {
    const offsets = mixed(300);
    const total = offsets[300];
    const height = 437;
    for (let scrollTop = 0; scrollTop <= total - height; scrollTop += 13) {
      const { first, last, before, after } = listWindow(offsets, scrollTop, height);
      const topRow = offsets.findIndex((o, i) => o <= scrollTop && offsets[i + 1] > scrollTop);
      const bottomRow = offsets.findIndex((o, i) => o < scrollTop + height && offsets[i + 1] >= scrollTop + height);
      // Exactly the rows touching the view, and the overscan beyond them.
      expect(first).toBe(Math.max(0, topRow - OVERSCAN_ROWS));
      expect(last).toBe(Math.min(300, bottomRow + 1 + OVERSCAN_ROWS));
      // The rendered rows sit where the room above says, and everything adds up to the list.
      expect(before).toBe(offsets[first]);
      expect(before + (offsets[last] - offsets[first]) + after).toBe(total);
    }
  });
});

describe('the list following the selection', () => {
  // 58-pixel rows in a list 600 pixels tall.
  it.each([
    ['a row in view stays put', 3, 0, null],
    ['a row below the view comes in at the bottom', 20, 0, 21 * ROW_PX - 600],
    ['a row cut at the bottom comes in wholly', 10, 0, 11 * ROW_PX - 600],
    ['a row above the view comes in at the top', 5, 1000, 5 * ROW_PX],
    ['the first row after the end scrolls back to the top', 0, ROW_PX * 480, 0],
    ['the last row of the list', 499, 0, 500 * ROW_PX - 600],
  ] as [string, number, number, number | null][])('%s', (_, index, scrollTop, to) => {
    expect(scrollToReveal(plain(500), index, scrollTop, 600)).toBe(to);
  });

  it('counts the taller failed rows above a row', () => {
    // Rows 3, 10 and 17 failed: row 19 ends 20 rows and 3 extra reason lines down.
    const end = 20 * ROW_PX + 3 * (REASON_ROW_PX - ROW_PX);
    expect(scrollToReveal(mixed(100), 19, 0, 600)).toBe(end - 600);
    expect(scrollToReveal(mixed(100), 17, 2000, 600)).toBe(end - 2 * ROW_PX - REASON_ROW_PX);
  });

  it('does nothing for a list not laid out or a row that is not there', () => {
    expect(scrollToReveal(plain(50), 40, 0, 0)).toBeNull();
    expect(scrollToReveal(plain(50), 50, 0, 600)).toBeNull();
    expect(scrollToReveal(plain(50), -1, 0, 600)).toBeNull();
  });

  it('shows the top of a row taller than the view', () => {
    expect(scrollToReveal(mixed(20), 3, 0, 60)).toBe(3 * ROW_PX);
  });
});
