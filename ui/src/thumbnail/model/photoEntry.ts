// One photo of the thumbnail workspace's list, kept in memory only.

import type { CropRect, ImageInfo, ZoomPatch } from '../../bridge';
import type { FramingMark } from './autoFrame';
import type { CurvePoint } from './curve';
import type { AnimSave } from './settings';

export interface PhotoEntry {
  /** Identity of the entry: no two entries share a path. */
  path: string;
  name: string;
  /** 0 when the photo could not be read. */
  width: number;
  height: number;
  fileSize: number;
  animated: boolean;
  frameCount: number;
  /** Still image of the first frame, for animated sources. */
  stillPath?: string;
  /** The core's message when the photo could not be read. */
  error?: string;
  /** Crop per ratio key; empty when added. */
  crops: Record<string, CropRect>;
  /** Tone-curve points; absent until edited. */
  curve?: CurvePoint[];
  /** Zoom insets; absent (never an empty list) when there is none. */
  zooms?: ZoomPatch[];
  /** Framed by "자동 맞춤", or tried and no product found; absent once framed by hand. */
  framing?: FramingMark;
  /** "#rrggbb" the crop is padded with outside the photo; absent: the workspace's pad colour. */
  padColor?: string;
}

export function photoFromInfo(info: ImageInfo): PhotoEntry {
  const entry: PhotoEntry = {
    path: info.path,
    name: info.name,
    width: info.width,
    height: info.height,
    fileSize: info.fileSize,
    animated: info.animated,
    frameCount: info.frameCount,
    crops: {},
  };
  if (info.stillPath != null) entry.stillPath = info.stillPath;
  if (info.error != null) entry.error = info.error;
  return entry;
}

/** The colour the photo is padded with: its own, else the workspace's. */
export function padColorOf(photo: PhotoEntry, workspacePad: string): string {
  return photo.padColor ?? workspacePad;
}

export function isReadable(photo: PhotoEntry): boolean {
  return photo.error === undefined;
}

/** In "still" mode an animated photo is shown as its first frame everywhere. */
export function displayPath(photo: PhotoEntry, animSave: AnimSave): string {
  return animSave === 'still' && photo.animated && photo.stillPath ? photo.stillPath : photo.path;
}

/** The extension an animated photo is written with, when it keeps its motion. */
export function sampleExtension(photo: PhotoEntry, animSave: AnimSave): string | undefined {
  return photo.animated && animSave !== 'still' ? animSave : undefined;
}
