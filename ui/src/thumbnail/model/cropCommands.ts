// The crop commands of the editor header, as pure steps on a photo's crop map.
import type { ZoomPatch } from '../../bridge';
import { clampCrop, coverCrop, fitCrop, type CropRect } from './crop';
import type { RatioGroup } from './ratio';

/** What the crop commands read of a photo entry. */
export interface CropPhoto {
  path: string;
  width: number;
  height: number;
  error?: string | null;
  crops: Record<string, CropRect>;
  zooms?: ZoomPatch[];
}

/** The group's stored crop, or the centred crop that stands in for it. */
export function shownCrop(photo: CropPhoto, group: RatioGroup): CropRect {
  return photo.crops[group.key] ?? fitCrop(photo.width, photo.height, group.ratio);
}

/** Same size, centred on one axis; not clamped, so a crop larger than the photo stays larger. */
export function centredCrop(photo: CropPhoto, group: RatioGroup, axis: 'x' | 'y'): CropRect {
  const c = shownCrop(photo, group);
  return axis === 'x' ? { ...c, x: (photo.width - c.w) / 2 } : { ...c, y: (photo.height - c.h) / 2 };
}

export function rememberKey(photo: CropPhoto, group: RatioGroup): string {
  return photo.path + '|' + group.key;
}

/** Whether the photo already has the group's proportions, within half a pixel: its covering crop is then the photo itself. */
export function hasGroupRatio(photo: CropPhoto, group: RatioGroup): boolean {
  return Math.abs(coverCrop(photo.width, photo.height, group.ratio).w - fitCrop(photo.width, photo.height, group.ratio).w) <= 0.5;
}

/**
 * Fitting counts as on while the stored crop still stands within half a pixel of the
 * covering crop, and the photo's own proportions differ: otherwise the covering crop is
 * just the whole photo, with nothing fitted to turn off.
 */
export function isFitWhole(photo: CropPhoto, group: RatioGroup): boolean {
  const c = photo.crops[group.key];
  if (photo.error || !c || hasGroupRatio(photo, group)) return false;
  const cover = coverCrop(photo.width, photo.height, group.ratio);
  return Math.abs(c.x - cover.x) <= 0.5 && Math.abs(c.y - cover.y) <= 0.5 && Math.abs(c.w - cover.w) <= 0.5;
}

export interface FitToggle {
  crop: CropRect;
  remembered: Record<string, CropRect>;
  /** Fitting on reaches outside the photo, so the switch must come on with it. */
  turnAllowOutsideOn: boolean;
}

export function toggleFitWhole(photo: CropPhoto, group: RatioGroup, remembered: Record<string, CropRect>): FitToggle {
  const key = rememberKey(photo, group);
  // The whole photo already fills the crop exactly: nothing reaches outside, nothing to go back to.
  if (hasGroupRatio(photo, group)) return { crop: coverCrop(photo.width, photo.height, group.ratio), remembered, turnAllowOutsideOn: false };
  if (!isFitWhole(photo, group)) {
    return {
      crop: coverCrop(photo.width, photo.height, group.ratio),
      remembered: { ...remembered, [key]: shownCrop(photo, group) },
      turnAllowOutsideOn: true,
    };
  }
  const { [key]: before, ...rest } = remembered;
  return { crop: before ?? fitCrop(photo.width, photo.height, group.ratio), remembered: rest, turnAllowOutsideOn: false };
}

/** Every stored crop of every readable photo pulled back inside its photo. */
export function clampAllCrops<T extends CropPhoto>(photos: readonly T[]): T[] {
  return photos.map((p) => {
    if (p.error) return p;
    const crops = Object.fromEntries(
      Object.entries(p.crops).map(([k, c]) => [k, c.w !== 0 ? clampCrop(c, p.width, p.height, false) : c]),
    );
    return { ...p, crops };
  });
}
