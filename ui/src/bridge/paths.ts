// Pure text operations on paths. Photos may come from Windows-style paths as well
// as POSIX ones, so both separators are accepted.

export function baseName(path: string): string {
  const p = path.replace(/\\/g, '/');
  const i = p.lastIndexOf('/');
  return i < 0 ? p : p.slice(i + 1);
}

/** The base name without its last extension; "a.tar.gz" keeps "a.tar", "a." keeps its dot. */
export function stemName(path: string): string {
  return baseName(path).replace(/\.[^.]+$/, '');
}

export function dirName(path: string): string {
  const i = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  // A separator only at the very start (a root-level name) yields no folder.
  return i <= 0 ? '' : path.slice(0, i);
}

/** Text after the last dot of the whole path, in lower case; empty without a dot. */
export function extensionOf(path: string): string {
  const i = path.lastIndexOf('.');
  return i < 0 ? '' : path.slice(i + 1).toLowerCase();
}

// After the five formats every page offers: phone photos (HEIC, HEIF),
// AVIF and studio TIFF, which the core reads and converts to sRGB.
export const IMAGE_EXTENSIONS: readonly string[] = [
  'jpg',
  'jpeg',
  'png',
  'webp',
  'bmp',
  'gif',
  'heic',
  'heif',
  'avif',
  'tif',
  'tiff',
];
export const PHOTO_EXTENSIONS: readonly string[] = IMAGE_EXTENSIONS.filter((e) => e !== 'gif');
