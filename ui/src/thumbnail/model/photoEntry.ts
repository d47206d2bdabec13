// One photo of the thumbnail workspace's list, kept in memory only.

import type { CropRect, ImageInfo, ZoomPatch } from '../../bridge';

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
}

/** One tone-curve point, both coordinates in 0..255. */
export interface CurvePoint {
  x: number;
  y: number;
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

export function isReadable(photo: PhotoEntry): boolean {
  return photo.error === undefined;
}
