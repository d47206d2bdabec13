// Which cards of a long strip are put on the page: those in view and a few either side.

/** One card and the gap after it, in pixels (the card's width and the row's gap in animation.css). */
export const CARD_STRIDE_PX = 136;
export const CARD_GAP_PX = 8;
/** Cards rendered beyond each edge of the view, so a fast wheel never shows an empty slot. */
export const OVERSCAN_CARDS = 4;
/** Cards assumed in view before the row has been measured (or where nothing is laid out). */
export const UNMEASURED_CARDS = 16;

export interface StripView {
  /** Index of the card at the left edge of the view. */
  from: number;
  /** How many cards the view spans. */
  span: number;
}

/** The view of a row scrolled `scrollLeft` pixels and `width` pixels wide, in whole cards. */
export function stripView(scrollLeft: number, width: number): StripView {
  return {
    from: Math.max(0, Math.floor(scrollLeft / CARD_STRIDE_PX)),
    span: width > 0 ? Math.ceil(width / CARD_STRIDE_PX) + 1 : UNMEASURED_CARDS,
  };
}

/** The cards [first, last) to render out of `count`, and the room the others take on each side. */
export function stripWindow(count: number, view: StripView): { first: number; last: number; before: number; after: number } {
  const last = Math.min(count, view.from + view.span + OVERSCAN_CARDS);
  const first = Math.max(0, Math.min(view.from - OVERSCAN_CARDS, last - view.span - 2 * OVERSCAN_CARDS));
  // Each side's room stands in for its cards and their gaps but one: the row's own gap
  // separates it from the first card rendered.
  const room = (cards: number) => (cards > 0 ? cards * CARD_STRIDE_PX - CARD_GAP_PX : 0);
  return { first, last, before: room(first), after: room(count - last) };
}

/**
 * Where to scroll a row `width` pixels wide, now at `scrollLeft`, so that card `index` is
 * wholly in view: the least move that does it, or null when it is in view already.
 */
export function scrollToShow(index: number, scrollLeft: number, width: number): number | null {
  const left = index * CARD_STRIDE_PX;
  const right = left + CARD_STRIDE_PX - CARD_GAP_PX;
  if (width <= 0 || (left >= scrollLeft && right <= scrollLeft + width)) return null;
  return left < scrollLeft ? left : right - width;
}
