// Case tables under tests/cases that the core's tests read as well, so a rule
// the page and the core both implement cannot drift between the two.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// A plain path, not `new URL(…, import.meta.url)`: Vite rewrites that form into
// an asset import, which it refuses for files outside the page's folder.
const folder = join(dirname(fileURLToPath(import.meta.url)), '../../../tests/cases');

export function loadCases<T>(name: string): T {
  return JSON.parse(readFileSync(join(folder, `${name}.json`), 'utf8')) as T;
}
