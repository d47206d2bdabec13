// What the workspace shows, read from its state: the components only lay it out.
import type { ChannelPreset } from './presets';
import { isIdentityCurve } from './curve';
import type { PhotoEntry } from './photoEntry';
import { ratioKey, type RatioGroup } from './ratio';
import { readablePhotos, selectedPhoto, type WorkspaceState } from './state';

/** The editor's heading: the channels the shown crop is for, and their ratio. */
export function groupTitle(enabled: readonly ChannelPreset[], group: RatioGroup | null): string {
  if (!group) return '';
  const names = enabled.filter((c) => ratioKey(c.width, c.height) === group.key).map((c) => c.name);
  return `${names.join(', ')} (${group.key})`;
}

/** Whether the photo's tone curve changes anything. */
export function toneOn(photo: PhotoEntry | null): boolean {
  return !!photo?.curve && !isIdentityCurve(photo.curve);
}

/** The largest output of the enabled channels, which the list's small pictures are made for. */
export function outputTarget(enabled: readonly ChannelPreset[]): { width: number; height: number } {
  return { width: Math.max(0, ...enabled.map((c) => c.width)), height: Math.max(0, ...enabled.map((c) => c.height)) };
}

/** How many photos "apply to others" would change: the ticked ones, else every other readable one. */
export function framingTargetCount(s: WorkspaceState): number {
  const shown = selectedPhoto(s)?.path;
  return s.ticked.length > 0 ? s.ticked.filter((p) => p !== shown).length : Math.max(readablePhotos(s).length - 1, 0);
}

/** Whether Ctrl+Z (or Ctrl+Shift+Z) has a step to go to. */
export function canStep(s: WorkspaceState, which: 'undo' | 'redo'): boolean {
  return (which === 'undo' ? s.history.past : s.history.future).length > 0;
}
