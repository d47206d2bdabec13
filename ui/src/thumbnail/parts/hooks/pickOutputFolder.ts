import { dirName, extensionOf, pickFolder, pickSavePath } from '../../../bridge';

/** The last folder joined with a file name, with the folder's own separator. */
function inFolder(folder: string, fileName: string): string {
  if (!folder) return fileName;
  const sep = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder.endsWith(sep) ? folder + fileName : folder + sep + fileName;
}

/**
 * Asks where the files go. With a file name the save dialog proposes it, so the user sees
 * what will be written; only the chosen folder is used.
 */
export async function pickOutputFolder(lastFolder: string, fileName: string | null, title: string): Promise<string | null> {
  if (fileName === null) return pickFolder({ title, defaultPath: lastFolder || undefined });
  const ext = fileName.includes('.') ? extensionOf(fileName) : '';
  const chosen = await pickSavePath({
    title,
    defaultPath: inFolder(lastFolder, fileName),
    filters: ext ? [{ name: ext.toUpperCase(), extensions: [ext] }] : [],
  });
  return chosen ? dirName(chosen) || null : null;
}
