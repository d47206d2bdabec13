// Drops in the browser host. A browser's drop carries the files' bytes, not their paths:
// each accepted file goes to the core's drop route, which keeps a private copy for this
// session and answers its path. The page then gets the same drag-and-drop events as in
// the window, with those paths, so the workspaces treat dropped files like picked ones.

import { LOST_CONNECTION, errorText } from './core';
import type { DroppedFiles } from './droppedFiles';
import { IMAGE_EXTENSIONS, extensionOf } from './paths';
import type { DragDropEvent, Progress } from './types';

/** The event that tells the frame how a drop is being received. */
export const DROP_STATUS_EVENT = 'drop-status';
export interface DropStatus {
  receiving: Progress | null;
  error: string | null;
}

export interface DropStore {
  /** Asked before any byte is sent; fails with the seller's text when the core will not take the batch. */
  plan(files: readonly Blob[]): Promise<void>;
  /** The path of the core's copy. */
  store(file: File): Promise<string>;
  release(path: string): Promise<void>;
}

// Enough to keep the loopback busy while one file is being written on the other side.
const UPLOADS_AT_ONCE = 3;

export function httpDropStore(fetchFn: typeof fetch, headers: Record<string, string>): DropStore {
  const post = async (url: string, body?: Blob): Promise<unknown> => {
    let res: Response;
    try {
      res = await fetchFn(url, { method: 'POST', headers, credentials: 'omit', body });
    } catch (e) {
      throw new Error(LOST_CONNECTION + errorText(e));
    }
    type Answer = { ok?: unknown; value?: unknown; error?: unknown };
    const answer = (await res.json().catch(() => null)) as Answer | null;
    if (answer?.ok === true) return answer.value;
    if (typeof answer?.error === 'string') throw new Error(answer.error);
    throw new Error(LOST_CONNECTION + 'HTTP ' + res.status);
  };
  return {
    async plan(files) {
      const sizes = files.map((f) => f.size);
      const largest = sizes.reduce((a, b) => Math.max(a, b), 0);
      const total = sizes.reduce((a, b) => a + b, 0);
      await post(`/api/drop/plan?count=${sizes.length}&largest=${largest}&total=${total}`);
    },
    async store(file) {
      const path = await post('/api/drop?name=' + encodeURIComponent(file.name), file);
      if (typeof path !== 'string') throw new Error(LOST_CONNECTION + 'no path');
      return path;
    },
    async release(path) {
      await post('/api/drop/release?path=' + encodeURIComponent(path));
    },
  };
}

type Emit = (name: string, payload: DragDropEvent | DropStatus) => void;

/**
 * Takes file drags over the whole window (a browser would otherwise open a dropped file in
 * place of the page) and turns them into the host's drag-and-drop events; drops are
 * received one after another. Returns the unsubscribe.
 */
export function followBrowserDrops(target: EventTarget, store: DropStore, copies: DroppedFiles, emit: Emit): () => void {
  let depth = 0;
  let queue = Promise.resolve();
  const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');
  const hover = (type: 'enter' | 'leave') => emit('drag-drop', { type, paths: [] });
  const status = (receiving: Progress | null, error: string | null) => emit(DROP_STATUS_EVENT, { receiving, error });

  const receive = async (files: File[]) => {
    const total = files.length;
    status({ done: 0, total }, null);
    try {
      await store.plan(files);
    } catch (e) {
      status(null, errorText(e));
      return;
    }
    const paths: (string | null)[] = files.map(() => null);
    let next = 0;
    let done = 0;
    let failure: string | null = null;
    const worker = async () => {
      while (next < total) {
        const i = next++;
        try {
          paths[i] = await store.store(files[i]);
          copies.add(paths[i]!);
        } catch (e) {
          failure ??= errorText(e);
        }
        status({ done: ++done, total }, null);
      }
    };
    await Promise.all(Array.from({ length: Math.min(UPLOADS_AT_ONCE, total) }, worker));
    status(null, failure);
    const stored = paths.filter((p): p is string => p !== null);
    if (stored.length > 0) emit('drag-drop', { type: 'drop', paths: stored });
  };

  const listeners: [string, (e: DragEvent) => void][] = [
    [
      'dragenter',
      (e) => {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        if (depth++ === 0) hover('enter');
      },
    ],
    [
      'dragover',
      (e) => {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
      },
    ],
    [
      'dragleave',
      (e) => {
        if (!carriesFiles(e) || depth === 0) return;
        if (--depth === 0) hover('leave');
      },
    ],
    [
      'drop',
      (e) => {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        depth = 0;
        hover('leave');
        const files = Array.from(e.dataTransfer?.files ?? []).filter((f) => IMAGE_EXTENSIONS.includes(extensionOf(f.name)));
        if (files.length > 0) queue = queue.then(() => receive(files));
      },
    ],
  ];
  for (const [name, fn] of listeners) target.addEventListener(name, fn as EventListener);
  return () => {
    for (const [name, fn] of listeners) target.removeEventListener(name, fn as EventListener);
  };
}
