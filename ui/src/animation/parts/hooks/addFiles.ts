import { baseName, extensionOf, loadGif, loadImages, type SkippedFile } from '../../../bridge';
import { naturalSortByName } from '../../model/naturalOrder';
import { addGifScenes, addPhotoScenes } from '../../model/project';
import type { ProjectEdit } from './useProjectStore';

export interface AddFilesHost {
  /** One gesture's edit: the whole add is one undo step. */
  edit: ProjectEdit;
  setBusy: (text: string | null) => void;
  setError: (text: string | null) => void;
  clearDone: () => void;
}

// Photos go to the core a few at a time, so scenes appear while the rest are read and the
// busy text can count them.
export const PHOTO_BATCH = 4;

export function loadingText(done: number, total: number): string {
  return `사진 읽는 중… ${done}/${total}장`;
}

/** What the warning box says about the files left out: how many, then one line per file. */
export function skippedText(skipped: readonly SkippedFile[]): string {
  return [`읽지 못한 파일 ${skipped.length}개는 빼고 넣었습니다.`, ...skipped.map((s) => `${baseName(s.path)}: ${s.error}`)].join('\n');
}

/**
 * GIFs first, one call each in the order given, then the photos in name order. A file the core
 * cannot read is left out and listed with its reason; the others are added. Only a failing
 * call (the core out of reach) stops the rest; what was added before it stays.
 */
export async function addFiles(paths: readonly string[], host: AddFilesHost): Promise<void> {
  if (paths.length === 0) return;
  const gifs = paths.filter((p) => extensionOf(p) === 'gif');
  const photos = naturalSortByName(paths.filter((p) => extensionOf(p) !== 'gif'));
  host.setError(null);
  host.clearDone();
  const skipped: SkippedFile[] = [];
  try {
    for (const gif of gifs) {
      host.setBusy('GIF 읽는 중…');
      try {
        const loaded = await loadGif(gif);
        host.edit((p) => addGifScenes(p, loaded));
      } catch (e) {
        skipped.push({ path: gif, error: String(e) });
      }
    }
    for (let start = 0; start < photos.length; start += PHOTO_BATCH) {
      host.setBusy(loadingText(start, photos.length));
      const loaded = await loadImages(photos.slice(start, start + PHOTO_BATCH));
      if (loaded.frames.length > 0) host.edit((p) => addPhotoScenes(p, loaded));
      skipped.push(...(loaded.skipped ?? []));
    }
    if (skipped.length > 0) host.setError(skippedText(skipped));
  } catch (e) {
    host.setError([String(e), ...(skipped.length > 0 ? [skippedText(skipped)] : [])].join('\n'));
  } finally {
    host.setBusy(null);
  }
}
