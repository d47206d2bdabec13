// The banner list as the page reads it: the core hands over the server's text
// untouched, and every rule about what may be shown lives here.

export interface BannerItem {
  /** The checked file name, also what the core reports as seen. */
  image: string;
  /** Where the picture is loaded from on the banner server. */
  src: string;
  link?: string;
  tip?: string;
  bg?: string;
}

export interface BannerList {
  items: BannerItem[];
  rotateSeconds: number;
}

export const DEFAULT_ROTATE_SECONDS = 8;
export const MIN_ROTATE_SECONDS = 3;
export const MAX_ROTATE_SECONDS = 600;
export const BANNER_FOLDER = '/quillo/banner/';

const IMAGE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp']);

export function defaultBannerList(): BannerList {
  return { items: [], rotateSeconds: DEFAULT_ROTATE_SECONDS };
}

/** Number() semantics on purpose: null counts as 0, a missing value as NaN. */
export function rotateSecondsOf(value: unknown): number {
  const n = Number(value);
  if (!Number.isFinite(n)) return DEFAULT_ROTATE_SECONDS;
  return Math.min(MAX_ROTATE_SECONDS, Math.max(MIN_ROTATE_SECONDS, Math.trunc(n)));
}

/** The file name of an image entry, or null when it is not a picture we show. */
export function bannerImageName(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const name = value.slice(Math.max(value.lastIndexOf('/'), value.lastIndexOf('\\')) + 1).trim();
  if (name === '') return null;
  const dot = name.lastIndexOf('.');
  if (dot < 0) return null;
  return IMAGE_EXTENSIONS.has(name.slice(dot + 1).toLowerCase()) ? name : null;
}

function nonBlank(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  const text = value.trim();
  return text === '' ? undefined : text;
}

function webLink(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  const text = value.trim();
  return /^https?:\/\//i.test(text) ? text : undefined;
}

export function parseBannerList(data: unknown, origin: string): BannerList {
  if (typeof data !== 'object' || data === null) return defaultBannerList();
  const record = data as Record<string, unknown>;
  const rotateSeconds = rotateSecondsOf(record.rotateSeconds);
  const items: BannerItem[] = [];
  if (Array.isArray(record.items)) {
    for (const raw of record.items) {
      if (typeof raw !== 'object' || raw === null) continue;
      const entry = raw as Record<string, unknown>;
      if (entry.enabled === false) continue;
      const image = bannerImageName(entry.image);
      if (image === null) continue;
      const item: BannerItem = { image, src: origin + BANNER_FOLDER + encodeURIComponent(image) };
      const link = webLink(entry.link);
      const tip = nonBlank(entry.tip);
      const bg = nonBlank(entry.bg);
      if (link !== undefined) item.link = link;
      if (tip !== undefined) item.tip = tip;
      if (bg !== undefined) item.bg = bg;
      items.push(item);
    }
  }
  return { items, rotateSeconds };
}

/** Fisher–Yates from the last position down; `random` returns [0, 1). */
export function shuffle<T>(items: T[], random: () => number = Math.random): T[] {
  const out = items.slice();
  for (let i = out.length - 1; i >= 1; i--) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

/** Any failure, of the call or of the JSON, gives the empty strip. */
export async function fetchBanners(
  fetchText: () => Promise<unknown>,
  origin: string,
  random: () => number = Math.random,
): Promise<BannerList> {
  let data: unknown;
  try {
    const text = await fetchText();
    if (typeof text !== 'string') return defaultBannerList();
    data = JSON.parse(text);
  } catch {
    return defaultBannerList();
  }
  const list = parseBannerList(data, origin);
  return { items: shuffle(list.items, random), rotateSeconds: list.rotateSeconds };
}
