import { baseName } from '../../bridge/paths';

// Korean order, digit runs as numbers, case and accents ignored: the order the
// command line's animate uses as well, so both build the same animation.
const collator = new Intl.Collator('ko', { numeric: true, sensitivity: 'base' });

/** A new list ordered by base name; names that compare equal keep their order. */
export function naturalSortByName(paths: readonly string[]): string[] {
  return paths
    .map((path, i) => ({ path, name: baseName(path), i }))
    .sort((a, b) => collator.compare(a.name, b.name) || a.i - b.i)
    .map((e) => e.path);
}
