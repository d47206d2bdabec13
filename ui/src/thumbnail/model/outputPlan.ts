// The names the core gives every output of one export, decided before any file is written:
// the first job to want a name keeps it, each later one gets " (2)", " (3)" … before its
// extension. The core applies the same rule; both read tests/cases/output_plan.json.
import { stemName } from '../../bridge';
import type { NamedChannel } from './outputName';
import { isReadable, type PhotoEntry } from './photoEntry';
import type { AnimSave } from './settings';

// Unicode White_Space, which is not quite what `\s` matches.
const WHITE_SPACE = '\\t-\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000';
const LEADING_WHITE_SPACE = new RegExp(`^[${WHITE_SPACE}]+`);
const TRAILING_WHITE_SPACE = new RegExp(`[${WHITE_SPACE}]+$`);
const RESERVED = /["*/:<>?\\|\0]/g;

function replaceReserved(text: string): string {
  return text.replace(RESERVED, '_');
}

/** A name the file system accepts, as the core makes it for channel folders. */
export function sanitizeName(text: string): string {
  const name = replaceReserved(text).replace(LEADING_WHITE_SPACE, '').replace(TRAILING_WHITE_SPACE, '').replace(/\.+$/, '');
  return name === '' ? '채널' : name;
}

/** The output name the core gives before any renaming, without its extension; "\" before the file in the folder scheme. */
export function outputBase(channel: NamedChannel, fileName: string, naming: string): string {
  const stem = stemName(fileName);
  const size = Math.round(channel.width) + 'x' + Math.round(channel.height);
  if (naming === 'folder') return sanitizeName(channel.name) + '\\' + stem + '_' + size;
  const raw = naming === 'suffix' ? stem + '_' + channel.name : channel.name + '_' + size + '_' + stem;
  return replaceReserved(raw).replace(LEADING_WHITE_SPACE, '');
}

export function outputExtension(channel: NamedChannel, photo: Pick<PhotoEntry, 'animated'>, animSave: AnimSave): string {
  if (photo.animated && animSave !== 'still') return animSave;
  return channel.format === 'png' ? 'png' : 'jpg';
}

// Names meet whatever their extension and the case of their Latin letters.
function sameNameKey(base: string): string {
  return base.replace(/[A-Z]/g, (c) => c.toLowerCase());
}

export interface PlannedName {
  /** Relative to the output folder, "\" before the file in the folder scheme. */
  name: string;
  renamed: boolean;
}

/** One list per photo, one name per channel, in the order the core runs the jobs. */
export function planOutputNames(
  photos: readonly Pick<PhotoEntry, 'name' | 'animated'>[],
  channels: readonly NamedChannel[],
  naming: string,
  animSave: AnimSave,
): PlannedName[][] {
  const bases = photos.map((p) => channels.map((c) => outputBase(c, p.name, naming)));
  const wanted = new Set(bases.flat().map(sameNameKey));
  const nextNumber = new Map<string, number>();
  return bases.map((row, i) =>
    row.map((base, k) => {
      const extension = '.' + outputExtension(channels[k], photos[i], animSave);
      const key = sameNameKey(base);
      let n = nextNumber.get(key);
      if (n === undefined) {
        nextNumber.set(key, 2);
        return { name: base + extension, renamed: false };
      }
      for (; ; n++) {
        const candidate = `${base} (${n})`;
        if (wanted.has(sameNameKey(candidate))) continue;
        wanted.add(sameNameKey(candidate));
        nextNumber.set(key, n);
        return { name: candidate + extension, renamed: true };
      }
    }),
  );
}

type PlanNames = typeof planOutputNames;

/**
 * planOutputNames that plans again only when a name could change: the photos' names and
 * kinds, the channels or the scheme. A crop, a curve or a selection changes none, and a
 * list of hundreds of photos takes milliseconds to plan.
 */
export function namePlanner(): PlanNames {
  let last: { key: string; channels: readonly NamedChannel[]; naming: string; animSave: AnimSave; plan: PlannedName[][] } | null = null;
  return (photos, channels, naming, animSave) => {
    // No file name holds a NUL.
    const key = photos.map((p) => (p.animated ? '+' : '-') + p.name).join('\0');
    if (!last || last.key !== key || last.channels !== channels || last.naming !== naming || last.animSave !== animSave) {
      last = { key, channels, naming, animSave, plan: planOutputNames(photos, channels, naming, animSave) };
    }
    return last.plan;
  };
}

/**
 * The name preview: the selected photo's output in the first channel, as "전체 내보내기" would
 * write it (a photo outside that export, an unreadable one, as exported alone). `plan` is
 * planOutputNames or a planner that keeps its answers.
 */
export function sampleOutputName(
  photos: readonly PhotoEntry[],
  selected: PhotoEntry | null,
  channels: readonly NamedChannel[],
  naming: string,
  animSave: AnimSave,
  plan: PlanNames = planOutputNames,
): string | null {
  if (!selected || channels.length === 0) return null;
  const readable = photos.filter(isReadable);
  const index = readable.indexOf(selected);
  const planned = index >= 0 ? plan(readable, channels, naming, animSave)[index] : planOutputNames([selected], channels, naming, animSave)[0];
  return planned[0].name;
}
