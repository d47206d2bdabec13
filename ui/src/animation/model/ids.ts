// One counter for every prefix, living as long as the page, so an id is never
// handed out twice even across cleared projects.
let counter = 0;

export function nextId(prefix: string): string {
  counter += 1;
  return prefix + counter;
}
