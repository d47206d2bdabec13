import { useCallback, useLayoutEffect, useState, type RefObject } from 'react';
import { listWindow, type ListWindow } from './listWindow';

/** The list's scroll position and height, as last measured. */
interface ListView {
  top: number;
  height: number;
}

/**
 * The rows of a scrolling list to put on the page, from the row offsets (see listWindow).
 * `measure` is the list's scroll handler, and is called after the list is scrolled by code;
 * `laidOut` says whether the list has a height (a hidden one has none).
 */
export function useListWindow(
  list: RefObject<HTMLElement | null>,
  offsets: readonly number[],
): { shown: ListWindow; measure: () => void; laidOut: boolean } {
  const [view, setView] = useState<ListView>({ top: 0, height: 0 });
  const measure = useCallback(() => {
    const el = list.current;
    if (!el) return;
    setView((was) => (was.top === el.scrollTop && was.height === el.clientHeight ? was : { top: el.scrollTop, height: el.clientHeight }));
  }, [list]);
  useLayoutEffect(() => {
    measure();
    const el = list.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [measure]);
  return { shown: listWindow(offsets, view.top, view.height), measure, laidOut: view.height > 0 };
}
