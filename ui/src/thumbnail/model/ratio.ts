// Channels whose sizes reduce to the same proportion share one crop, stored under this key.

export interface RatioGroup {
  key: string;
  ratio: number;
}

function gcd(a: number, b: number): number {
  while (b !== 0) [a, b] = [b, a % b];
  return a;
}

export function ratioKey(width: number, height: number): string {
  const w = Math.round(width);
  const h = Math.round(height);
  const g = Math.max(Math.abs(gcd(w, h)), 1);
  return `${w / g}:${h / g}`;
}

/** One group per distinct key of the enabled channels, in the order the first of each stands. */
export function ratioGroups(channels: readonly { width: number; height: number; enabled: boolean }[]): RatioGroup[] {
  const groups: RatioGroup[] = [];
  for (const c of channels) {
    if (!c.enabled) continue;
    const key = ratioKey(c.width, c.height);
    if (!groups.some((g) => g.key === key)) groups.push({ key, ratio: c.width / c.height });
  }
  return groups;
}
