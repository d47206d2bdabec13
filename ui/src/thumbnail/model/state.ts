// The thumbnail workspace's state and every change made to it, without React.
import { dirName, type CropRect, type ExportResult, type ImageInfo, type ProductFraming, type Progress, type ZoomPatch } from '../../bridge';
import type { PhotoChange } from './autoFrame';
import { clampAllCrops, shownCrop, toggleFitWhole } from './cropCommands';
import { sameValue } from '../../frame/sameValue';
import type { CurvePoint } from './curve';
import { isReadable, photoFromInfo, type PhotoEntry } from './photoEntry';
import type { ChannelPreset } from './presets';
import { ratioGroups, type RatioGroup } from './ratio';
import type { ThumbnailSettings } from './settings';
import { recorded, stepped, type Stamp, type ThumbnailWork } from './workHistory';
import { emptyHistory, type History } from '../../frame/history';

export interface WorkspaceState {
  channels: ChannelPreset[];
  photos: PhotoEntry[];
  selectedPath: string | null;
  selectedKey: string | null;
  settings: ThumbnailSettings;
  /** Zoom-inset selection mode. */
  selecting: boolean;
  progress: Progress | null;
  lastResult: ExportResult | null;
  lastError: string | null;
  /** Every change to the work, for undo and redo. */
  history: History<ThumbnailWork>;
  /** Crops that stood before "fit whole photo", by path "|" key. */
  remembered: Record<string, CropRect>;
  /** The core's product boxes so far, by path; in memory only. */
  products: Record<string, ProductFraming>;
  /** Photos ticked in the list, to carry a framing to. */
  ticked: string[];
}

export type WorkspaceAction =
  /** folderless: the photos are copies of dropped files, whose folder is no place for output. */
  | { type: 'photosAdded'; infos: ImageInfo[]; folderless?: boolean }
  | { type: 'photoRemoved'; path: string }
  | { type: 'photosCleared' }
  | { type: 'photoSelected'; path: string }
  | { type: 'groupSelected'; key: string }
  | { type: 'channelsChanged'; channels: ChannelPreset[] }
  | { type: 'settingChanged'; settings: Partial<ThumbnailSettings> }
  | { type: 'cropChanged'; path: string; key: string; crop: CropRect }
  /** "사진 전체 맞추기" pressed: on, or back to the crop that stood before. */
  | { type: 'fitWholeToggled'; path: string; group: RatioGroup }
  | { type: 'zoomsChanged'; path: string; zooms: ZoomPatch[] | undefined }
  | { type: 'curveChanged'; path: string; curve: CurvePoint[] }
  /** The shown photo's own pad colour picked. */
  | { type: 'padColorChanged'; path: string; color: string }
  | { type: 'productsFound'; answers: Record<string, ProductFraming> }
  | { type: 'batchApplied'; changes: PhotoChange[] }
  | { type: 'tickToggled'; path: string }
  | { type: 'undo' }
  | { type: 'redo' }
  | { type: 'selectingChanged'; on: boolean }
  | { type: 'exportStarted'; outDir: string; total: number }
  | { type: 'exportProgressed'; progress: Progress }
  | { type: 'exportFinished'; result: ExportResult | null; error: string | null };

export function initialState(channels: ChannelPreset[], settings: ThumbnailSettings): WorkspaceState {
  return {
    channels,
    photos: [],
    selectedPath: null,
    selectedKey: null,
    settings,
    selecting: false,
    progress: null,
    lastResult: null,
    lastError: null,
    history: emptyHistory(),
    remembered: {},
    products: {},
    ticked: [],
  };
}

/** The paths not in the list yet, each once, in the order given. */
export function newPaths(photos: readonly PhotoEntry[], paths: readonly string[]): string[] {
  const known = new Set(photos.map((p) => p.path));
  return paths.filter((p) => !known.has(p) && (known.add(p), true));
}

export function selectedPhoto(s: WorkspaceState): PhotoEntry | null {
  return s.photos.find((p) => p.path === s.selectedPath) ?? s.photos[0] ?? null;
}

export function activeGroup(s: WorkspaceState): RatioGroup | null {
  const groups = ratioGroups(s.channels);
  return groups.find((g) => g.key === s.selectedKey) ?? groups[0] ?? null;
}

function updatePhoto(s: WorkspaceState, path: string, change: (p: PhotoEntry) => PhotoEntry): WorkspaceState {
  return { ...s, photos: s.photos.map((p) => (p.path === path ? change(p) : p)) };
}

function withZooms(p: PhotoEntry, zooms: ZoomPatch[] | undefined | null): PhotoEntry {
  const { zooms: _, ...rest } = p;
  return zooms && zooms.length > 0 ? { ...rest, zooms } : rest;
}

/** A field that is absent when there is nothing in it. */
function withOptional<K extends 'framing' | 'curve' | 'padColor'>(p: PhotoEntry, key: K, value: PhotoEntry[K] | null | undefined): PhotoEntry {
  const next = { ...p };
  if (value === null || value === undefined) delete next[key];
  else next[key] = value;
  return next;
}

/** A crop set by hand makes the photo one the seller framed. */
function setCrop(s: WorkspaceState, path: string, key: string, crop: CropRect): WorkspaceState {
  return updatePhoto(s, path, (p) => withOptional({ ...p, crops: { ...p.crops, [key]: crop } }, 'framing', null));
}

function applyChange(p: PhotoEntry, c: PhotoChange): PhotoEntry {
  let next = withOptional({ ...p, crops: c.crops }, 'framing', c.framing);
  if (c.curve !== undefined) next = withOptional(next, 'curve', c.curve);
  if (c.zooms !== undefined) next = withZooms(next, c.zooms);
  if (c.padColor !== undefined) next = withOptional(next, 'padColor', c.padColor);
  return next;
}

/** An action as dispatched: a change to the work carries how it joins the undo history. */
export type DispatchedAction = WorkspaceAction & Stamp;

/**
 * Every change to the work is an undo step (or joins the one it continues), so an undo
 * goes back exactly one change of the seller's, whichever photo it was made on.
 */
export function workspaceReducer(s: WorkspaceState, a: DispatchedAction): WorkspaceState {
  if (a.type === 'undo' || a.type === 'redo') return stepped(s, a.type);
  return recorded(s, change(s, a), a);
}

function removedPath(remembered: Record<string, CropRect>, path: string): Record<string, CropRect> {
  // Remembered crops are kept under the photo's path, "|" and the ratio key.
  const kept = Object.entries(remembered).filter(([key]) => key.slice(0, key.lastIndexOf('|')) !== path);
  return kept.length === Object.keys(remembered).length ? remembered : Object.fromEntries(kept);
}

function change(s: WorkspaceState, a: Exclude<WorkspaceAction, { type: 'undo' | 'redo' }>): WorkspaceState {
  switch (a.type) {
    case 'photosAdded': {
      const known = new Set(s.photos.map((p) => p.path));
      const fresh = a.infos.filter((i) => !known.has(i.path)).map(photoFromInfo);
      if (fresh.length === 0) return s;
      // The first photos decide where the files go; later additions leave the folder alone.
      const folder = s.photos.length === 0 && !a.folderless ? dirName(fresh[0].path) : '';
      return {
        ...s,
        photos: [...s.photos, ...fresh],
        selectedPath: s.selectedPath ?? fresh[0].path,
        settings: folder ? { ...s.settings, outDir: folder } : s.settings,
      };
    }
    case 'photoRemoved':
      return {
        ...s,
        photos: s.photos.filter((p) => p.path !== a.path),
        ticked: s.ticked.filter((p) => p !== a.path),
        remembered: removedPath(s.remembered, a.path),
        selectedPath: s.selectedPath === a.path ? null : s.selectedPath,
        // The shown photo changes with it, and selection mode belongs to the shown photo.
        selecting: selectedPhoto(s)?.path === a.path ? false : s.selecting,
      };
    case 'photosCleared':
      // The seller was told the crops go too: a photo added again starts afresh, and only undo brings them back.
      return { ...s, photos: [], remembered: {}, selectedPath: null, selecting: false, ticked: [] };
    case 'photoSelected':
      return a.path === s.selectedPath ? s : { ...s, selectedPath: a.path, selecting: false };
    case 'groupSelected':
      return { ...s, selectedKey: a.key };
    case 'channelsChanged':
      return { ...s, channels: a.channels };
    case 'settingChanged': {
      const settings = { ...s.settings, ...a.settings };
      // Turning allow-outside off pulls every stored crop back inside its photo.
      const clamp = s.settings.allowOutside && a.settings.allowOutside === false;
      return { ...s, settings, photos: clamp ? clampAllCrops(s.photos) : s.photos };
    }
    case 'cropChanged':
      return setCrop(s, a.path, a.key, a.crop);
    case 'fitWholeToggled': {
      const photo = s.photos.find((p) => p.path === a.path);
      if (!photo) return s;
      const toggle = toggleFitWhole(photo, a.group, s.remembered);
      // A photo of the channel's proportions with no crop of its own already shows the whole photo.
      if (!toggle.turnAllowOutsideOn && toggle.remembered === s.remembered && sameValue(toggle.crop, shownCrop(photo, a.group))) return s;
      const settings = toggle.turnAllowOutsideOn ? { ...s.settings, allowOutside: true } : s.settings;
      return { ...setCrop(s, a.path, a.group.key, toggle.crop), remembered: toggle.remembered, settings };
    }
    case 'zoomsChanged':
      return updatePhoto(s, a.path, (p) => withZooms(p, a.zooms));
    case 'curveChanged':
      return updatePhoto(s, a.path, (p) => ({ ...p, curve: a.curve }));
    case 'padColorChanged':
      return updatePhoto(s, a.path, (p) => ({ ...p, padColor: a.color }));
    case 'productsFound':
      return { ...s, products: { ...s.products, ...a.answers } };
    case 'batchApplied': {
      const changes = new Map(a.changes.map((c) => [c.path, c]));
      return {
        ...s,
        photos: s.photos.map((p) => {
          const c = changes.get(p.path);
          return c ? applyChange(p, c) : p;
        }),
      };
    }
    case 'tickToggled':
      return { ...s, ticked: s.ticked.includes(a.path) ? s.ticked.filter((p) => p !== a.path) : [...s.ticked, a.path] };
    case 'selectingChanged':
      return { ...s, selecting: a.on };
    case 'exportStarted':
      return {
        ...s,
        settings: { ...s.settings, outDir: a.outDir },
        lastResult: null,
        lastError: null,
        progress: { done: 0, total: a.total },
      };
    case 'exportProgressed':
      return s.progress ? { ...s, progress: a.progress } : s;
    case 'exportFinished':
      return { ...s, progress: null, lastResult: a.result, lastError: a.error };
  }
}

export function readablePhotos(s: WorkspaceState): PhotoEntry[] {
  return s.photos.filter(isReadable);
}
