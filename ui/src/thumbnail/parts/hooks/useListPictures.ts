import { fileUrl } from '../../../bridge';
import { useSmallPictures } from '../../../frame/useSmallPictures';
import { displayPath, isReadable, type PhotoEntry } from '../../model/photoEntry';
import type { AnimSave } from '../../model/settings';

/** Photos up to this many pixels are shown as they are; larger ones get a small picture from the core. */
const SHOW_AS_IS = 1024 * 1024;

function needsSmallPicture(p: PhotoEntry): boolean {
  return isReadable(p) && !p.animated && p.width * p.height > SHOW_AS_IS;
}

/** The picture of each row: a small cached copy for large photos. Null while the copy is being made. */
export function useListPictures(photos: readonly PhotoEntry[], animSave: AnimSave): (photo: PhotoEntry) => string | null {
  const small = useSmallPictures(photos.filter(needsSmallPicture).map((p) => p.path));
  return (photo) => {
    const path = needsSmallPicture(photo) ? small(photo.path) : displayPath(photo, animSave);
    return path === null ? null : fileUrl(path);
  };
}
