import type { GifBuildReq } from '../../bridge/types';
import { ANIMATION_PAD_COLOR } from './constants';
import { effectiveSize, keptScenes, sceneDelay, scenePlacement, type AnimationProject } from './project';

export type AnimationFormat = 'gif' | 'webp';

export const ANIMATION_FORMAT_OPTIONS: readonly { value: AnimationFormat; label: string }[] = [
  { value: 'gif', label: 'GIF' },
  { value: 'webp', label: 'WebP' },
];

export function formatLabel(format: string): string {
  return format === 'webp' ? 'WebP' : 'GIF';
}

/** A stored format other than the two known ones means GIF. */
export function readFormat(stored: string | null): AnimationFormat {
  return stored === 'webp' ? 'webp' : 'gif';
}

/** The name the save dialog starts with: characters no file name may hold become "_". */
export function defaultFileName(title: string, format: AnimationFormat): string {
  const name = title.replace(/[/:*?"<>|]/g, '_').trim();
  return (name === '' ? '새 GIF' : name) + '.' + format;
}

/** The kept scenes in playing order on the canvas the preview shows. */
export function buildRequest(p: AnimationProject, outPath: string, format: AnimationFormat): GifBuildReq {
  const size = effectiveSize(p);
  return {
    outPath,
    frames: keptScenes(p).map((s) => {
      const place = scenePlacement(p, s.id);
      return { path: s.src, delayMs: sceneDelay(p, s), scale: place.scale, x: place.x, y: place.y };
    }),
    width: size.width,
    height: size.height,
    padColor: ANIMATION_PAD_COLOR,
    format,
  };
}
