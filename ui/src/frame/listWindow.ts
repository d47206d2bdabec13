// Which rows of a long list are put on the page: those in view and a few either side.
// Each row's height is known without laying it out, so where each one sits is known
// without laying out the others.

/** Rows rendered beyond each edge of the view, so a fast wheel never shows an empty gap. */
export const OVERSCAN_ROWS = 6;
/** Rows assumed in view before the list has been measured (or where nothing is laid out). */
export const UNMEASURED_ROWS = 20;

/** Where each row starts, then where the last one ends: one more entry than rows. */
export function rowOffsets(heights: readonly number[]): number[] {
  const offsets = new Array<number>(heights.length + 1);
  offsets[0] = 0;
  for (let i = 0; i < heights.length; i++) offsets[i + 1] = offsets[i] + heights[i];
  return offsets;
}

/** The row that holds pixel `y`, for 0 ≤ y < the list's height. */
function rowAt(offsets: readonly number[], y: number): number {
  let low = 0;
  let high = offsets.length - 2;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (offsets[mid] <= y) low = mid;
    else high = mid - 1;
  }
  return low;
}

export interface ListWindow {
  /** Rows [first, last) are rendered. */
  first: number;
  last: number;
  /** The room the rows above and below the rendered ones take. */
  before: number;
  after: number;
}

/** The rows to render of a list scrolled `scrollTop` pixels, `height` pixels tall (0 when not laid out). */
export function listWindow(offsets: readonly number[], scrollTop: number, height: number): ListWindow {
  const count = offsets.length - 1;
  const total = offsets[count];
  if (count <= 0) return { first: 0, last: 0, before: 0, after: 0 };
  // Scrolled further than a shrunk list reaches: its last rows, not none.
  const top = Math.max(0, Math.min(scrollTop, total - Math.max(height, 1)));
  const from = rowAt(offsets, top);
  const to = height > 0 ? rowAt(offsets, Math.min(top + height, total) - 1) + 1 : from + UNMEASURED_ROWS;
  const first = Math.max(0, from - OVERSCAN_ROWS);
  const last = Math.min(count, to + OVERSCAN_ROWS);
  return { first, last, before: offsets[first], after: total - offsets[last] };
}

/**
 * Where to scroll a list `height` pixels tall, now at `scrollTop`, so that row `index` is
 * wholly in view: the least move that does it, or null when it is in view already.
 */
export function scrollToReveal(offsets: readonly number[], index: number, scrollTop: number, height: number): number | null {
  if (height <= 0 || index < 0 || index >= offsets.length - 1) return null;
  const top = offsets[index];
  const bottom = offsets[index + 1];
  if (top >= scrollTop && bottom <= scrollTop + height) return null;
  // A row taller than the view shows its top.
  return top < scrollTop || bottom - top > height ? top : bottom - height;
}
