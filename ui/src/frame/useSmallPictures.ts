import { useEffect, useRef, useState } from 'react';
import { listPictures } from '../bridge';

/** Longer side of a list picture: sharp in a 44-pixel row on a high-density screen. */
export const LIST_SIDE = 160;
/** Paths per request, so the first rows fill in while the rest are still being made. */
const BATCH = 6;

/**
 * Small cached copies of pictures shown in a list, `side` pixels on their longer side, made
 * by the core a few at a time, so the web view never holds and scales dozens of large
 * pictures for small rows and cards. Answers the path to show for a path: the copy's, the
 * original's where no copy could be made, or null while the copy is being made.
 */
export function useSmallPictures(wanted: readonly string[], side = LIST_SIDE): (path: string) => string | null {
  const [made, setMade] = useState<Record<string, string | null>>({});
  const asked = useRef(new Set<string>());
  const key = wanted.join('\n');

  useEffect(() => {
    const fresh = wanted.filter((p) => !asked.current.has(p));
    if (fresh.length === 0) return;
    for (const p of fresh) asked.current.add(p);
    void (async () => {
      for (let i = 0; i < fresh.length; i += BATCH) {
        const paths = fresh.slice(i, i + BATCH);
        let answer: (string | null)[];
        try {
          answer = await listPictures(paths, side);
        } catch {
          answer = paths.map(() => null);
        }
        setMade((m) => ({ ...m, ...Object.fromEntries(paths.map((p, k) => [p, answer[k] ?? null])) }));
      }
    })();
  }, [key]);

  return (path) => (path in made ? (made[path] ?? path) : null);
}
