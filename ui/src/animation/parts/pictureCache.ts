import { useRef } from 'react';
import { fileUrl } from '../../bridge';

/** A picture ready to be painted: decoded pixels, or an image element when those cannot be had. */
export type Picture = ImageBitmap | HTMLImageElement;

interface Entry {
  /** The picture once loaded; null when it failed; undefined while loading. */
  settled: Picture | null | undefined;
  ready: Promise<Picture | null>;
}

// Enough for the scene on show and the ones fetched ahead, with room for stepping back;
// a photo's preview decodes to several megabytes, so not the whole project.
const KEPT_PICTURES = 12;

/**
 * The player's pictures by path, decoded ahead of time and kept for a while. Pictures are
 * decoded from the file's bytes, which the browser does away from the page's thread, so a
 * step of playback only copies pixels; an image element that an engine would decode while
 * painting is the fallback when the bytes cannot be fetched.
 */
export class PictureCache {
  private readonly entries = new Map<string, Entry>();

  constructor(
    private readonly limit = KEPT_PICTURES,
    private readonly urlOf: (path: string) => string = fileUrl,
  ) {}

  /** The picture of `path`, starting its load when it is not kept yet. */
  get(path: string): Entry {
    let entry = this.entries.get(path);
    if (entry) {
      this.entries.delete(path);
    } else {
      const fresh: Entry = { settled: undefined, ready: loadPicture(this.urlOf(path)) };
      fresh.ready = fresh.ready.then((picture) => {
        // Evicted while it loaded: nobody will draw it.
        if (this.entries.get(path) !== fresh) release(picture);
        else fresh.settled = picture;
        return picture;
      });
      entry = fresh;
    }
    this.entries.set(path, entry);
    for (const [oldest, old] of this.entries) {
      if (this.entries.size <= this.limit) break;
      this.entries.delete(oldest);
      release(old.settled);
    }
    return entry;
  }

  /** Runs `then` with the picture once it has loaded (at once when it has); null when it failed. */
  whenReady(path: string, then: (picture: Picture | null) => void): () => void {
    const entry = this.get(path);
    if (entry.settled !== undefined) {
      then(entry.settled);
      return () => {};
    }
    let live = true;
    void entry.ready.then((picture) => {
      if (live) then(picture);
    });
    return () => {
      live = false;
    };
  }
}

export function usePictureCache(): PictureCache {
  const cache = useRef<PictureCache | null>(null);
  cache.current ??= new PictureCache();
  return cache.current;
}

async function loadPicture(url: string): Promise<Picture | null> {
  if (typeof createImageBitmap === 'function' && typeof fetch === 'function') {
    try {
      const response = await fetch(url);
      if (response.ok) return await createImageBitmap(await response.blob());
    } catch {
      // Fall back to the image element below.
    }
  }
  return loadImage(url);
}

function loadImage(url: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.decoding = 'async';
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = url;
  });
}

function release(picture: Picture | null | undefined): void {
  if (picture && 'close' in picture) picture.close();
}

/** The pixel size of a loaded picture (0 × 0 for a closed bitmap or a broken image). */
export function pictureSize(picture: Picture): { width: number; height: number } {
  return 'close' in picture ? { width: picture.width, height: picture.height } : { width: picture.naturalWidth, height: picture.naturalHeight };
}
