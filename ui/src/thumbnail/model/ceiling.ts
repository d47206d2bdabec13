// A channel's file-size ceiling on the page: the dialog's choices, how a ceiling reads, and what
// the export result says about the files it changed. Sizes count in thousands, as marketplaces
// state their limits, and read the way the core writes them in its messages.
import type { ChannelCeiling } from '../../bridge';

/** The largest ceiling the core takes (its maxBytes is an unsigned 32-bit number). */
export const MAX_CEILING_BYTES = 4294967295;

export type CeilingChoice = 'none' | '1MB' | '2MB' | '5MB' | 'custom';

export const CEILING_CHOICES: readonly { choice: CeilingChoice; label: string; bytes: number }[] = [
  { choice: 'none', label: '없음', bytes: 0 },
  { choice: '1MB', label: '1MB', bytes: 1_000_000 },
  { choice: '2MB', label: '2MB', bytes: 2_000_000 },
  { choice: '5MB', label: '5MB', bytes: 5_000_000 },
  { choice: 'custom', label: '직접 입력', bytes: 0 },
];

/** The typed value's bounds, in KB. */
export const MIN_CEILING_KB = 1;
export const MAX_CEILING_KB = Math.floor(MAX_CEILING_BYTES / 1000);

/** A stored or sent ceiling the core accepts: a whole number of bytes, 0 meaning none. */
export function isCeilingBytes(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= MAX_CEILING_BYTES;
}

/** "150KB", "2MB", "1.5MB", "812B"; a size off the round numbers shows one decimal, rounded up. */
export function ceilingText(bytes: number): string {
  const inUnits = (unit: number, name: string) => {
    if (bytes % unit === 0) return `${bytes / unit}${name}`;
    const tenths = Math.ceil((bytes * 10) / unit);
    return `${Math.floor(tenths / 10)}.${tenths % 10}${name}`;
  };
  if (bytes >= 1_000_000) return inUnits(1_000_000, 'MB');
  if (bytes >= 1000) return inUnits(1000, 'KB');
  return `${bytes}B`;
}

/** The dialog's choice and typed KB for a stored ceiling. */
export function ceilingChoice(maxBytes: number | undefined): { choice: CeilingChoice; kb: string } {
  if (!maxBytes) return { choice: 'none', kb: '' };
  const preset = CEILING_CHOICES.find((c) => c.bytes === maxBytes);
  if (preset) return { choice: preset.choice, kb: '' };
  // A ceiling set elsewhere to a byte count shows as whole KB, never above it.
  return { choice: 'custom', kb: String(Math.max(MIN_CEILING_KB, Math.floor(maxBytes / 1000))) };
}

/** The ceiling in bytes for a choice and typed KB; 0 for none. */
export function ceilingBytes(choice: CeilingChoice, kb: string): number {
  if (choice === 'custom') return Number(kb.trim() || 0) * 1000;
  return CEILING_CHOICES.find((c) => c.choice === choice)?.bytes ?? 0;
}

export function isCeilingFormValid(choice: CeilingChoice, kb: string): boolean {
  if (choice !== 'custom') return true;
  const t = kb.trim();
  if (t === '') return false;
  const n = Number(t);
  return Number.isInteger(n) && n >= MIN_CEILING_KB && n <= MAX_CEILING_KB;
}

/** What the result box says about the files a ceiling changed, one line per channel and kind. */
export function ceilingSummaryLines(ceilings: readonly ChannelCeiling[] | undefined): string[] {
  const lines: string[] = [];
  for (const c of ceilings ?? []) {
    const limit = ceilingText(c.maxBytes);
    if (c.lowestQuality != null) {
      lines.push(`${c.channel}: ${limit}에 맞추려고 ${c.lowered}장의 품질을 낮췄습니다 (가장 낮은 품질 ${c.lowestQuality}).`);
    }
    if (c.fewestColors != null) {
      lines.push(`${c.channel}: ${limit}에 맞추려고 움직이는 GIF 의 색 수를 ${c.fewestColors}색까지 줄였습니다.`);
    }
    if (c.palette.length > 0) {
      lines.push(`${c.channel}: ${limit}에 맞추려고 ${c.palette.length}장을 256색 PNG로 저장했습니다.`);
    }
  }
  return lines;
}
