// Everything the workspaces and the frame use to reach the core and the host.

import { createBridge, type Bridge, type Listener } from './core';
import { IMAGE_EXTENSIONS } from './paths';
import { chooseTransport } from './transports';
import type {
  AnimationSource,
  DragDropEvent,
  ExportProgress,
  ExportRequest,
  ExportResult,
  FileFilter,
  GifBuildProgress,
  GifBuildReq,
  ImageInfo,
  OutputSize,
  OutputSizeRequest,
  ProductFraming,
} from './types';

export * from './paths';
export type * from './types';
export type { Bridge, Transport, BridgeSink } from './core';
export { createBridge } from './core';
export { DROP_STATUS_EVENT, type DropStatus } from './browserDrops';

let current: Bridge | null = null;

export function getBridge(): Bridge {
  if (!current) current = createBridge(chooseTransport(window));
  return current;
}

/** Replaces the bridge (tests install one over a fake transport). */
export function installBridge(bridge: Bridge | null): void {
  current = bridge;
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return getBridge().invoke<T>(cmd, args);
}

export function listen(name: string, listener: Listener): () => void {
  return getBridge().listen(name, listener);
}

export function probeImages(paths: string[]): Promise<ImageInfo[]> {
  return invoke<ImageInfo[]>('image_info', { paths });
}

/** The product's box and backdrop colour of each photo, in order, from a reduced decode. */
export function findProductBoxes(paths: string[]): Promise<ProductFraming[]> {
  return invoke<ProductFraming[]>('find_product_boxes', { paths });
}

export function exportThumbnails(request: ExportRequest): Promise<ExportResult> {
  return invoke<ExportResult>('export_thumbnails', { ...request });
}

/** The size of the one file the export would write for this photo and channel; the core works it out off the editor's way. */
export function outputSize(request: OutputSizeRequest): Promise<OutputSize> {
  return invoke<OutputSize>('output_size', { ...request });
}

export function loadGif(path: string): Promise<AnimationSource> {
  return invoke<AnimationSource>('gif_load', { path });
}

export function loadImages(paths: string[]): Promise<AnimationSource> {
  return invoke<AnimationSource>('images_load', { paths });
}

export function buildAnimation(req: GifBuildReq): Promise<string> {
  return invoke<string>('gif_build', { req });
}

/** Stops the running export or animation build before its next photo or scene; it then answers with what it did. */
export async function cancelWork(): Promise<void> {
  await invoke('cancel_work');
}

export async function onGifBuildProgress(cb: (p: GifBuildProgress) => void): Promise<() => void> {
  return listen('gif-build-progress', (p) => cb(p as GifBuildProgress));
}

export async function onExportProgress(cb: (p: ExportProgress) => void): Promise<() => void> {
  return listen('export-progress', (p) => cb(p as ExportProgress));
}

/**
 * The host's file drag-and-drop events: the window's, or in the browser host those made
 * from a drop once its files have reached the core.
 */
export function onDragDrop(cb: (e: DragDropEvent) => void): () => void {
  return listen('drag-drop', (p) => cb(p as DragDropEvent));
}

/** Whether the path is the core's copy of a dropped file, which has no folder of the seller's own. */
export function isDroppedCopy(path: string): boolean {
  return getBridge().drops?.isCopy(path) ?? false;
}

/** Tells which paths a workspace lists now (undo steps included); copies of drops nobody lists any more go. */
export function holdDroppedFiles(holder: string, paths: () => Iterable<string>): void {
  getBridge().drops?.hold(holder, paths);
}

/** Dialog answers may be a list, one path, or nothing; the page always wants a list. */
export function toPathList(answer: unknown): string[] {
  if (Array.isArray(answer)) return answer.filter((p): p is string => typeof p === 'string' && p !== '');
  if (typeof answer === 'string' && answer !== '') return [answer];
  return [];
}

function toPath(answer: unknown): string | null {
  return typeof answer === 'string' && answer !== '' ? answer : null;
}

export async function pickImageFiles(): Promise<string[]> {
  const answer = await invoke('shell:open_files', {
    multiple: true,
    filters: [{ name: '이미지', extensions: [...IMAGE_EXTENSIONS] }],
  });
  return toPathList(answer);
}

export async function pickFolder(opts: { title?: string; defaultPath?: string } = {}): Promise<string | null> {
  return toPath(await invoke('shell:pick_folder', { ...opts }));
}

export async function pickSavePath(
  opts: { title?: string; defaultPath?: string; filters?: FileFilter[] } = {},
): Promise<string | null> {
  return toPath(await invoke('shell:save_file', { filters: [], ...opts }));
}

export function pickAnimationSavePath(defaultPath: string, format: 'gif' | 'webp' = 'gif'): Promise<string | null> {
  const name = format === 'webp' ? 'WebP' : 'GIF';
  return pickSavePath({ defaultPath, filters: [{ name, extensions: [format] }] });
}

export async function openPath(path: string): Promise<void> {
  await invoke('shell:open_path', { path });
}

export async function revealInFolder(path: string): Promise<void> {
  await invoke('shell:reveal', { path });
}

export async function openUrl(url: string): Promise<void> {
  await invoke('shell:open_url', { url });
}

/** Small cached copies of pictures for list rows, `side` pixels on their longer side; null where none could be made. */
export function listPictures(paths: string[], side: number): Promise<(string | null)[]> {
  return invoke<(string | null)[]>('list_pictures', { paths, side });
}

/** The banner list's text from the maker's server. */
export function fetchBannerList(): Promise<string> {
  return invoke<string>('banner_fetch');
}

export async function reportBannerSeen(image: string): Promise<void> {
  await invoke('banner_seen', { image });
}

export function bannerClickUrl(image: string): Promise<string> {
  return invoke<string>('banner_click_url', { image });
}

/** What the program keeps between starts, read whole. */
export function readStore<T>(): Promise<T> {
  return invoke<T>('shell:store', { op: 'read' });
}

export async function writeStore(slot: string, value: unknown): Promise<void> {
  await invoke('shell:store', { op: 'write', slot, value });
}

/** Copies a kept file the page could not read aside; answers the copy's name. */
export function setStoreAside(slot: string): Promise<string> {
  return invoke<string>('shell:store', { op: 'set_aside', slot });
}

/** The newer release the host found, or nothing. */
export function checkForUpdate(): Promise<unknown> {
  return invoke('shell:update_check');
}

export async function installUpdate(): Promise<void> {
  await invoke('shell:update_install');
}

export async function relaunchProgram(): Promise<void> {
  await invoke('shell:relaunch');
}

export function fileUrl(path: string): string {
  return getBridge().fileUrl(path);
}
