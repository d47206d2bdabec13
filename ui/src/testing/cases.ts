// Case tables under tests/cases that the core's tests read as well, so a rule
// the page and the core both implement cannot drift between the two.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// A plain path join: Vite rewrites `new URL(template, import.meta.url)` into an asset
// import, which its file server then refuses for a folder outside the page.
const casesDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../tests/cases');

export function loadCases<T>(name: string): T {
  return JSON.parse(readFileSync(path.join(casesDir, name + '.json'), 'utf8')) as T;
}
