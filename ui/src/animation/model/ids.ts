// One counter for every prefix, living as long as the page, so an id is never
// handed out twice even across cleared projects.
let counter = 0;

export function nextId(prefix: string): string {
  counter += 1;
  return prefix + counter;
}

/** Ids a restored project already uses are never handed out again. */
export function reserveIds(ids: readonly string[]): void {
  for (const id of ids) {
    const n = Number(/\d+$/.exec(id)?.[0] ?? 0);
    if (Number.isSafeInteger(n) && n > counter) counter = n;
  }
}
