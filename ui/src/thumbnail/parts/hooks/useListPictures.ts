import { fileUrl } from '../../../bridge';
import { useSmallPictures } from '../../../frame/useSmallPictures';
import { displayPath, isReadable, type PhotoEntry } from '../../model/photoEntry';
import type { AnimSave } from '../../model/settings';

/**
 * Photos up to this many pixels and bytes are shown as they are; larger ones get a small picture
 * from the core. The bytes count too: a small picture in a large file (a camera's padded JPEG, an
 * uncompressed TIFF) would otherwise be read whole for a 44-pixel row, and a screenful of them
 * holds up every other call to the core while they are sent.
 */
const SHOW_AS_IS_PIXELS = 1024 * 1024;
const SHOW_AS_IS_BYTES = 2_000_000;

export function needsSmallPicture(p: PhotoEntry): boolean {
  return isReadable(p) && !p.animated && (p.width * p.height > SHOW_AS_IS_PIXELS || p.fileSize > SHOW_AS_IS_BYTES);
}

/** The picture of each row: a small cached copy for large photos. Null while the copy is being made. */
export function useListPictures(photos: readonly PhotoEntry[], animSave: AnimSave): (photo: PhotoEntry) => string | null {
  const small = useSmallPictures(photos.filter(needsSmallPicture).map((p) => p.path));
  return (photo) => {
    const path = needsSmallPicture(photo) ? small(photo.path) : displayPath(photo, animSave);
    return path === null ? null : fileUrl(path);
  };
}
