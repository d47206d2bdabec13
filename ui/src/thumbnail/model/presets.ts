// The channel list: its stored form, its defaults, and the rules of the channel form.

import { keptSettings, reportUnreadable, type KeyValueStore } from '../../frame/storage';
import { ceilingBytes, ceilingChoice, ceilingText, isCeilingBytes, isCeilingFormValid, type CeilingChoice } from './ceiling';

export type ChannelFormat = 'png' | 'jpg';

export interface ChannelPreset {
  id: string;
  name: string;
  width: number;
  height: number;
  format: ChannelFormat;
  quality: number;
  enabled: boolean;
  /** The largest file the channel's marketplace takes, in bytes; absent: any size. */
  maxBytes?: number;
}

export const PRESETS_KEY = 'nimbet-thumbnail/presets/v1';

/** How the notice names a channel list that was partly or wholly unusable. */
export const BAD_CHANNELS = '채널 목록';

export const DEFAULT_CHANNELS: readonly ChannelPreset[] = [
  { id: 'coupang-smartstore', name: '쿠팡+스마트스토어', width: 1000, height: 1000, format: 'png', quality: 100, enabled: true },
  { id: 'own-mall', name: '자사몰', width: 800, height: 1000, format: 'png', quality: 100, enabled: true },
];

function defaults(): ChannelPreset[] {
  return DEFAULT_CHANNELS.map((c) => ({ ...c }));
}

/**
 * One stored entry as a channel, or null when it cannot be one (null, {}, a size the
 * dialog never allows). A quality out of range reads as 100, as the dialog saves it.
 * A ceiling the core would refuse leaves the channel without one and calls `onBadCeiling`.
 */
function storedChannel(value: unknown, onBadCeiling: () => void): ChannelPreset | null {
  if (typeof value !== 'object' || value === null) return null;
  const c = value as Record<string, unknown>;
  const side = (v: unknown) => typeof v === 'number' && Number.isInteger(v) && v >= 1 && v <= 5000;
  if (typeof c.id !== 'string' || c.id === '' || typeof c.name !== 'string') return null;
  if (!side(c.width) || !side(c.height) || (c.format !== 'png' && c.format !== 'jpg')) return null;
  const quality = typeof c.quality === 'number' && Number.isInteger(c.quality) && c.quality >= 1 && c.quality <= 100 ? c.quality : 100;
  const channel: ChannelPreset = { id: c.id, name: c.name, width: c.width as number, height: c.height as number, format: c.format, quality, enabled: c.enabled !== false };
  // Lists stored before channels had a ceiling have no such field and load unchanged.
  if (c.maxBytes !== undefined && c.maxBytes !== null) {
    if (!isCeilingBytes(c.maxBytes)) onBadCeiling();
    else if (c.maxBytes > 0) channel.maxBytes = c.maxBytes;
  }
  return channel;
}

/**
 * The stored list, or the defaults when nothing usable is stored. Entries that cannot be
 * channels (and repeats of an id) are left out and `onBad` is told; the rest is kept.
 */
export function loadChannelPresets(
  storage: KeyValueStore | null = keptSettings,
  onBad: (what: string) => void = (what) => reportUnreadable('settings', what),
): ChannelPreset[] {
  let text: string | null = null;
  try {
    text = storage?.getItem(PRESETS_KEY) ?? null;
  } catch {
    return defaults();
  }
  if (text === null) return defaults();
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    onBad(BAD_CHANNELS);
    return defaults();
  }
  if (!Array.isArray(value) || value.length === 0) return defaults();
  const ids = new Set<string>();
  const list: ChannelPreset[] = [];
  for (const [index, entry] of value.entries()) {
    // Named with its place, as the core names a bad value in a request.
    const channel = storedChannel(entry, () => onBad(`${BAD_CHANNELS} [${index}].maxBytes`));
    if (channel && !ids.has(channel.id)) {
      ids.add(channel.id);
      list.push(channel);
    }
  }
  if (list.length < value.length) onBad(BAD_CHANNELS);
  return list.length > 0 ? list : defaults();
}

export function saveChannelPresets(list: readonly ChannelPreset[], storage: KeyValueStore | null = keptSettings): void {
  try {
    storage?.setItem(PRESETS_KEY, JSON.stringify(list));
  } catch {
    // The list in memory stays in effect until the program closes.
  }
}

export function newChannelId(): string {
  return 'ch-' + Math.random().toString(36).slice(2, 10);
}

/** What the channel form holds while it is edited: every value as text. */
export interface ChannelForm {
  id: string;
  name: string;
  width: string;
  height: string;
  format: ChannelFormat;
  quality: string;
  enabled: boolean;
  /** "최대 용량": one of the fixed choices, or a typed number of KB. */
  ceiling: CeilingChoice;
  ceilingKb: string;
}

export function newChannelForm(): ChannelForm {
  return { id: newChannelId(), name: '', width: '', height: '', format: 'png', quality: '100', enabled: true, ceiling: 'none', ceilingKb: '' };
}

export function channelForm(c: ChannelPreset): ChannelForm {
  const { choice, kb } = ceilingChoice(c.maxBytes);
  return {
    id: c.id,
    name: c.name,
    width: String(c.width),
    height: String(c.height),
    format: c.format,
    quality: String(c.quality),
    enabled: c.enabled,
    ceiling: choice,
    ceilingKb: kb,
  };
}

/** Digits only, without leading zeros while another digit follows (so "0" stays "0"). */
export function digitsOnly(text: string): string {
  return text.replace(/[^0-9]/g, '').replace(/^0+(?=\d)/, '');
}

function numberInRange(text: string, min: number, max: number): boolean {
  const t = text.trim();
  if (t === '') return false;
  const n = Number(t);
  return n >= min && n <= max;
}

export function isChannelFormValid(f: ChannelForm): boolean {
  return (
    f.name.trim() !== '' &&
    numberInRange(f.width, 50, 5000) &&
    numberInRange(f.height, 50, 5000) &&
    (f.format === 'png' || numberInRange(f.quality, 1, 100)) &&
    isCeilingFormValid(f.ceiling, f.ceilingKb)
  );
}

export function channelFromForm(f: ChannelForm): ChannelPreset {
  const quality = Number(f.quality.trim() || 0);
  const maxBytes = ceilingBytes(f.ceiling, f.ceilingKb);
  return {
    id: f.id,
    name: f.name.trim(),
    width: Number(f.width),
    height: Number(f.height),
    format: f.format,
    // A png channel may carry any quality text; only a readable byte-sized number is kept.
    quality: quality >= 1 && quality <= 100 ? quality : 100,
    enabled: f.enabled,
    ...(maxBytes > 0 ? { maxBytes } : {}),
  };
}

/** The line under a channel's name: "1000×1000, PNG", "800×1000, JPG 90" or "1000×1000, JPG 90, 최대 2MB". */
export function channelSpecText(c: ChannelPreset): string {
  return (
    `${c.width}×${c.height}, ${c.format.toUpperCase()}` +
    (c.format === 'jpg' ? ` ${c.quality}` : '') +
    (c.maxBytes ? `, 최대 ${ceilingText(c.maxBytes)}` : '')
  );
}
