// The workspace's settings table under its storage keys: read once at start, written at each change.

import { keptSettings, type KeyValueStore } from '../../frame/storage';
import { DEFAULT_MARGIN_PERCENT, MAX_MARGIN_PERCENT } from './autoFrame';

export type NamingScheme = 'prefix' | 'folder' | 'suffix';
export type AnimSave = 'gif' | 'webp' | 'still';

export const SETTING_KEYS = {
  outDir: 'nimbet-thumbnail/outdir/v1',
  naming: 'nimbet-thumbnail/naming/v1',
  allowOutside: 'nimbet-thumbnail/allow-outside/v1',
  padColor: 'nimbet-thumbnail/pad-color/v1',
  animSave: 'nimbet-thumbnail/anim-save/v1',
  autoMargin: 'nimbet-thumbnail/auto-margin/v1',
} as const;

/** Older setting, only ever read: "0" meant animated sources were saved without motion. */
export const KEEP_GIF_KEY = 'nimbet-thumbnail/keep-gif/v1';

export interface ThumbnailSettings {
  outDir: string;
  naming: NamingScheme;
  allowOutside: boolean;
  padColor: string;
  animSave: AnimSave;
  /** "자동 맞춤"'s margin around the product, in percent of its longer side, per side. */
  autoMargin: number;
}

function read(storage: KeyValueStore | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function oneOf<T extends string>(value: string | null, allowed: readonly T[]): T | null {
  return allowed.includes(value as T) ? (value as T) : null;
}

export function startingAnimSave(stored: string | null, keepGif: string | null): AnimSave {
  return oneOf(stored, ['gif', 'webp', 'still'] as const) ?? (keepGif === '0' ? 'still' : 'gif');
}

/** A whole percentage within the allowed range; anything else is the default. */
export function marginPercent(text: string | null): number {
  const n = text !== null && /^\d{1,3}$/.test(text) ? Number(text) : NaN;
  return n >= 0 && n <= MAX_MARGIN_PERCENT ? n : DEFAULT_MARGIN_PERCENT;
}

export function loadSettings(storage: KeyValueStore | null = keptSettings): ThumbnailSettings {
  const pad = read(storage, SETTING_KEYS.padColor);
  return {
    outDir: read(storage, SETTING_KEYS.outDir) ?? '',
    naming: oneOf(read(storage, SETTING_KEYS.naming), ['prefix', 'folder', 'suffix'] as const) ?? 'prefix',
    allowOutside: read(storage, SETTING_KEYS.allowOutside) === '1',
    padColor: pad !== null && /^#[0-9a-fA-F]{6}$/.test(pad) ? pad : '#ffffff',
    animSave: startingAnimSave(read(storage, SETTING_KEYS.animSave), read(storage, KEEP_GIF_KEY)),
    autoMargin: marginPercent(read(storage, SETTING_KEYS.autoMargin)),
  };
}

/** Writes one setting; a failing storage is ignored and the value stays in effect in memory. */
export function storeSetting<K extends keyof ThumbnailSettings>(
  key: K,
  value: ThumbnailSettings[K],
  storage: KeyValueStore | null = keptSettings,
): void {
  const text = typeof value === 'boolean' ? (value ? '1' : '0') : String(value);
  try {
    storage?.setItem(SETTING_KEYS[key], text);
  } catch {
    // Full or refused storage: the setting still holds until the program closes.
  }
}
