// Case tables under tests/cases that the core's tests read as well, so a rule
// the page and the core both implement cannot drift between the two.
import { readFileSync } from 'node:fs';

export function loadCases<T>(name: string): T {
  const url = new URL(`../../../tests/cases/${name}.json`, import.meta.url);
  return JSON.parse(readFileSync(url, 'utf8')) as T;
}
