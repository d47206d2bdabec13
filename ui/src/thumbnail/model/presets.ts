// The channel list: its stored form, its defaults, and the rules of the channel form.

export type ChannelFormat = 'png' | 'jpg';

export interface ChannelPreset {
  id: string;
  name: string;
  width: number;
  height: number;
  format: ChannelFormat;
  quality: number;
  enabled: boolean;
}

export const PRESETS_KEY = 'nimbet-thumbnail/presets/v1';

export const DEFAULT_CHANNELS: readonly ChannelPreset[] = [
  { id: 'coupang-smartstore', name: '쿠팡+스마트스토어', width: 1000, height: 1000, format: 'png', quality: 100, enabled: true },
  { id: 'own-mall', name: '자사몰', width: 800, height: 1000, format: 'png', quality: 100, enabled: true },
];

function defaults(): ChannelPreset[] {
  return DEFAULT_CHANNELS.map((c) => ({ ...c }));
}

function localStore(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** The stored list as it stands, or the defaults when nothing usable is stored. */
export function loadChannelPresets(storage: Storage | null = localStore()): ChannelPreset[] {
  let text: string | null = null;
  try {
    text = storage?.getItem(PRESETS_KEY) ?? null;
  } catch {
    return defaults();
  }
  if (text === null) return defaults();
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) && value.length > 0 ? (value as ChannelPreset[]) : defaults();
  } catch {
    return defaults();
  }
}

export function saveChannelPresets(list: readonly ChannelPreset[], storage: Storage | null = localStore()): void {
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
}

export function newChannelForm(): ChannelForm {
  return { id: newChannelId(), name: '', width: '', height: '', format: 'png', quality: '100', enabled: true };
}

export function channelForm(c: ChannelPreset): ChannelForm {
  return { id: c.id, name: c.name, width: String(c.width), height: String(c.height), format: c.format, quality: String(c.quality), enabled: c.enabled };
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
    (f.format === 'png' || numberInRange(f.quality, 1, 100))
  );
}

export function channelFromForm(f: ChannelForm): ChannelPreset {
  const quality = Number(f.quality.trim() || 0);
  return {
    id: f.id,
    name: f.name.trim(),
    width: Number(f.width),
    height: Number(f.height),
    format: f.format,
    // A png channel may carry any quality text; only a readable byte-sized number is kept.
    quality: quality >= 1 && quality <= 100 ? quality : 100,
    enabled: f.enabled,
  };
}

/** The line under a channel's name: "1000×1000, PNG" or "800×1000, JPG 90". */
export function channelSpecText(c: ChannelPreset): string {
  return `${c.width}×${c.height}, ${c.format.toUpperCase()}` + (c.format === 'jpg' ? ` ${c.quality}` : '');
}
