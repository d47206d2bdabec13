import { useEffect, useRef, useState } from 'react';
import { fileUrl, invoke } from '../../../bridge';
import { displayPath, isReadable, type PhotoEntry } from '../../model/photoEntry';
import type { AnimSave } from '../../model/settings';

/** Longer side of a list picture: sharp in a 44-pixel row on a high-density screen. */
const LIST_SIDE = 160;
/** Photos up to this many pixels are shown as they are; larger ones get a small picture from the core. */
const SHOW_AS_IS = 1024 * 1024;
/** Paths per request, so the first rows fill in while the rest are still being made. */
const BATCH = 6;

function needsSmallPicture(p: PhotoEntry): boolean {
  return isReadable(p) && !p.animated && p.width * p.height > SHOW_AS_IS;
}

/**
 * The picture of each row: a small cached copy for large photos, so the web view never
 * scales dozens of full-size originals on every paint. Null while the copy is being made.
 */
export function useListPictures(photos: readonly PhotoEntry[], animSave: AnimSave): (photo: PhotoEntry) => string | null {
  const [made, setMade] = useState<Record<string, string | null>>({});
  const asked = useRef(new Set<string>());

  useEffect(() => {
    const wanted = photos.filter((p) => needsSmallPicture(p) && !asked.current.has(p.path)).map((p) => p.path);
    if (wanted.length === 0) return;
    for (const p of wanted) asked.current.add(p);
    void (async () => {
      for (let i = 0; i < wanted.length; i += BATCH) {
        const paths = wanted.slice(i, i + BATCH);
        let answer: (string | null)[];
        try {
          answer = await invoke<(string | null)[]>('list_pictures', { paths, side: LIST_SIDE });
        } catch {
          answer = paths.map(() => null);
        }
        setMade((m) => ({ ...m, ...Object.fromEntries(paths.map((p, k) => [p, answer[k] ?? null])) }));
      }
    })();
  }, [photos]);

  return (photo) => {
    if (!needsSmallPicture(photo)) return fileUrl(displayPath(photo, animSave));
    if (!(photo.path in made)) return null;
    // Without a copy (it could not be written) the original still shows.
    return fileUrl(made[photo.path] ?? photo.path);
  };
}
