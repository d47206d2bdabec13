// Selection, drag reordering and button targets of the scene strip.

export interface Selection {
  ids: ReadonlySet<string>;
  /** Index where a Shift range starts; null until a card was clicked. */
  anchor: number | null;
}

export const NO_SELECTION: Selection = { ids: new Set(), anchor: null };

export interface ClickKeys {
  shift: boolean;
  /** Ctrl or Command. */
  toggle: boolean;
}

export function clickSelect(sel: Selection, ids: readonly string[], index: number, keys: ClickKeys): Selection {
  const id = ids[index];
  if (keys.shift && sel.anchor !== null) {
    const next = new Set(sel.ids);
    const [lo, hi] = sel.anchor <= index ? [sel.anchor, index] : [index, sel.anchor];
    for (let i = lo; i <= hi && i < ids.length; i++) next.add(ids[i]);
    return { ids: next, anchor: sel.anchor };
  }
  if (keys.toggle) {
    const next = new Set(sel.ids);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return { ids: next, anchor: index };
  }
  return { ids: new Set([id]), anchor: index };
}

/** What a card's buttons act on: the whole selection when the card is part of a larger one. */
export function buttonTargets(sel: Selection, id: string): string[] {
  return sel.ids.has(id) && sel.ids.size > 1 ? [...sel.ids] : [id];
}

/** A press becomes a drag once the pointer has gone this far sideways. */
export const DRAG_THRESHOLD_PX = 5;

/** The slot before the first card whose middle lies right of the pointer, or after the last. */
export function dropSlot(cardMiddles: readonly number[], pointerX: number): number {
  const i = cardMiddles.findIndex((m) => m > pointerX);
  return i < 0 ? cardMiddles.length : i;
}

/** Where a card dragged from `from` ends up when released over `slot`. */
export function dropTarget(from: number, slot: number): number {
  return slot > from ? slot - 1 : slot;
}
