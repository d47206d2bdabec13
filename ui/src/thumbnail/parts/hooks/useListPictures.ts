import { fileUrl } from '../../../bridge';
import { displayPath, type PhotoEntry } from '../../model/photoEntry';

/** The picture of a photo's row in the list. */
export function useListPictures(_photos: readonly PhotoEntry[], animSave: 'gif' | 'webp' | 'still'): (photo: PhotoEntry) => string {
  return (photo) => fileUrl(displayPath(photo, animSave));
}
