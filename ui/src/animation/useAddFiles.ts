import { extensionOf, loadGif, loadImages } from '../bridge';
import { naturalSortByName } from './model/naturalOrder';
import { addGifScenes, addPhotoScenes } from './model/project';
import type { ProjectChange } from './useProjectStore';

export interface AddFilesHost {
  apply: (change: ProjectChange) => void;
  setBusy: (text: string | null) => void;
  setError: (text: string | null) => void;
  clearDone: () => void;
}

/**
 * GIFs first, one call each in the order given, then every photo in one call in name
 * order. The first failure stops the rest; what was added before it stays.
 */
export async function addFiles(paths: readonly string[], host: AddFilesHost): Promise<void> {
  if (paths.length === 0) return;
  const gifs = paths.filter((p) => extensionOf(p) === 'gif');
  const photos = naturalSortByName(paths.filter((p) => extensionOf(p) !== 'gif'));
  host.setError(null);
  host.clearDone();
  try {
    for (const gif of gifs) {
      host.setBusy('GIF 읽는 중…');
      const loaded = await loadGif(gif);
      host.apply((p) => addGifScenes(p, loaded));
    }
    if (photos.length > 0) {
      host.setBusy('사진 ' + photos.length + '장 읽는 중…');
      const loaded = await loadImages(photos);
      host.apply((p) => addPhotoScenes(p, loaded));
    }
  } catch (e) {
    host.setError(String(e));
  } finally {
    host.setBusy(null);
  }
}
