import { useRef } from 'react';
import { fileUrl, listPictures } from '../../bridge';

/** A picture ready to be painted: decoded pixels, or an image element when those cannot be had. */
export type Picture = ImageBitmap | HTMLImageElement;

interface Entry {
  path: string;
  /** The picture once loaded; null when it failed; undefined while loading. */
  settled: Picture | null | undefined;
  /** The settled picture's pixel count, kept so trimming never asks the bitmaps again. */
  pixels: number;
  /** When loading it failed. */
  failedAt?: number;
  ready: Promise<Picture | null>;
}

// Pixels kept decoded: a dozen previews of 1280 pixels, or many more of the smaller copies
// playback asks for; never the whole of a long project.
const KEPT_PIXELS = 12 * 1280 * 1280;
// However large the pictures, the scene on show and the next few are kept.
const KEPT_AT_LEAST = 4;
// A picture that failed to load is tried again when asked for this long after: a moment's
// failure (a busy program) must not leave a scene out of every later round of playback, and
// a file that is gone is not asked for on every step.
export const RETRY_FAILED_MS = 1000;

/** Where a picture's bytes are: the file itself, or a copy `side` pixels long made by the core. */
export type LocatePicture = (path: string, side: number | null) => Promise<string>;

async function locate(path: string, side: number | null): Promise<string> {
  if (side === null) return fileUrl(path);
  // Where no copy can be made, the file itself still shows.
  const [copy] = await listPictures([path], side).catch(() => [null]);
  return fileUrl(copy ?? path);
}

/**
 * The player's pictures, decoded ahead of time and kept for a while. Pictures are decoded
 * from the file's bytes, which the browser does away from the page's thread, so a step of
 * playback only copies pixels; an image element that an engine would decode while painting
 * is the fallback when the bytes cannot be fetched.
 */
export class PictureCache {
  private readonly entries = new Map<string, Entry>();
  /** Where each picture's bytes were found: playback comes back to a picture let go, and the core need not be asked again. */
  private readonly located = new Map<string, Promise<string>>();
  /** The pixels of the settled pictures kept, counted as they come and go: a step of playback asks for dozens of pictures. */
  private pixels = 0;
  /** Pictures playback has shown and passed, in the order it passed them; see `passed`. */
  private readonly spent = new Set<string>();

  constructor(
    private readonly keptPixels = KEPT_PIXELS,
    private readonly where: LocatePicture = locate,
    private readonly now: () => number = () => performance.now(),
  ) {}

  /** The picture of `path` (or of its copy `side` pixels long), starting its load when it is not kept yet. */
  get(path: string, side: number | null = null): Entry {
    const key = side === null ? path : `${side}|${path}`;
    const entry = this.entries.get(key);
    this.spent.delete(key);
    this.entries.delete(key);
    if (entry && !(entry.failedAt !== undefined && this.now() - entry.failedAt >= RETRY_FAILED_MS)) {
      this.entries.set(key, entry);
      return entry;
    }
    const fresh: Entry = { path, settled: undefined, pixels: 0, ready: this.load(key, path, side) };
    fresh.ready = fresh.ready.then((picture) => {
      // Let go while it loaded: nobody will draw it.
      if (this.entries.get(key) !== fresh) {
        release(picture);
      } else {
        fresh.settled = picture;
        if (!picture) fresh.failedAt = this.now();
        fresh.pixels = picture ? area(picture) : 0;
        this.pixels += fresh.pixels;
        this.trim();
      }
      return picture;
    });
    this.entries.set(key, fresh);
    this.trim();
    return fresh;
  }

  private async load(key: string, path: string, side: number | null): Promise<Picture | null> {
    let where = this.located.get(key);
    if (!where) {
      where = this.where(path, side);
      this.located.set(key, where);
    }
    const picture = await where.then(loadPicture, () => null);
    // A copy that went from the core's cache is looked for again next time.
    if (!picture) this.located.delete(key);
    return picture;
  }

  /**
   * Playback has shown this picture and moved on: it is wanted again only a whole loop later,
   * later than any other kept picture, so it is the first to go when room is needed. Playing
   * a loop longer than the pixels kept then finds the same pictures kept on every round,
   * where letting the oldest go would have let each go just before it came round again.
   */
  passed(path: string, side: number | null = null): void {
    const key = side === null ? path : `${side}|${path}`;
    if (!this.entries.has(key)) return;
    this.spent.delete(key);
    this.spent.add(key);
  }

  /** Runs `then` with the picture once it has loaded (at once when it has); null when it failed. */
  whenReady(path: string, side: number | null, then: (picture: Picture | null) => void): () => void {
    const entry = this.get(path, side);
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

  /** A loaded picture of `path` at any size, the most recently asked first; null when none is kept. */
  standIn(path: string): Picture | null {
    let found: Picture | null = null;
    for (const entry of this.entries.values()) if (entry.path === path && entry.settled) found = entry.settled;
    return found;
  }

  /**
   * Lets pictures go while more pixels than allowed are kept: the ones playback passed last
   * first, then the least recently asked.
   */
  private trim(): void {
    while (this.entries.size > KEPT_AT_LEAST && this.pixels > this.keptPixels) {
      const key = lastOf(this.spent) ?? this.entries.keys().next().value!;
      this.spent.delete(key);
      const old = this.entries.get(key)!;
      this.entries.delete(key);
      this.pixels -= old.pixels;
      release(old.settled);
    }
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

function lastOf(keys: Set<string>): string | undefined {
  let last: string | undefined;
  for (const key of keys) last = key;
  return last;
}

function release(picture: Picture | null | undefined): void {
  if (picture && 'close' in picture) picture.close();
}

function area(picture: Picture): number {
  const { width, height } = pictureSize(picture);
  return width * height;
}

/** The pixel size of a loaded picture (0 × 0 for a closed bitmap or a broken image). */
export function pictureSize(picture: Picture): { width: number; height: number } {
  return 'close' in picture ? { width: picture.width, height: picture.height } : { width: picture.naturalWidth, height: picture.naturalHeight };
}
