import { useLayoutEffect, useState, type RefObject } from 'react';
import type { Size } from '../model/constants';

/** The largest size of `content`'s shape that fits in the element, never above its own size. */
export function useFitInside(box: RefObject<HTMLElement | null>, content: Size): Size {
  const [room, setRoom] = useState<Size>({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setRoom({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [box]);
  if (room.width <= 0 || room.height <= 0) return content;
  const f = Math.min(1, room.width / content.width, room.height / content.height);
  return { width: content.width * f, height: content.height * f };
}
