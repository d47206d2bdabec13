// The copies the core keeps of files dropped in the browser host. Each copy goes once no
// workspace lists it any more: not in its list, and not in an undo step that could bring
// it back.

export interface DroppedFiles {
  /** A path the core answered for a dropped file. */
  add(path: string): void;
  /** Whether the path is such a copy: it has no folder of the seller's own. */
  isCopy(path: string): boolean;
  /** What one holder (a workspace) lists now, in place of what it listed before; asked only while there are copies. */
  hold(holder: string, paths: () => Iterable<string>): void;
}

export function droppedFiles(release: (path: string) => void): DroppedFiles {
  const copies = new Set<string>();
  const held = new Map<string, Set<string>>();
  const heldByAnyone = (path: string) => [...held.values()].some((paths) => paths.has(path));

  return {
    add: (path) => void copies.add(path),
    isCopy: (path) => copies.has(path),
    hold(holder, paths) {
      const before = held.get(holder) ?? new Set<string>();
      if (before.size === 0 && copies.size === 0) return;
      held.set(holder, new Set([...paths()].filter((p) => copies.has(p))));
      // Only a copy that was listed and is no longer: one just received is not listed yet.
      for (const path of before) {
        if (heldByAnyone(path)) continue;
        copies.delete(path);
        release(path);
      }
    },
  };
}
