// Call/reply matching and event fan-out, independent of how messages travel.

import type { DroppedFiles } from './droppedFiles';

export type Listener = (payload: unknown) => void;

/** What a transport hands back to the bridge as messages arrive. */
export interface BridgeSink {
  reply(id: number, ok: boolean, value: unknown): void;
  event(name: string, payload: unknown): void;
}

export interface Transport {
  readonly kind: 'window' | 'http' | string;
  /** Called once, before the first message is sent. */
  start(sink: BridgeSink): void;
  /** Sends one call; its answer must come back through sink.reply with the same id. */
  send(id: number, cmd: string, args: Record<string, unknown>): void;
  fileUrl(path: string): string;
  /** The core's copies of dropped files, where drops carry bytes rather than paths. */
  readonly drops?: DroppedFiles;
}

export interface Bridge {
  readonly kind: string;
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  listen(name: string, listener: Listener): () => void;
  fileUrl(path: string): string;
  /** Calls still waiting for their reply. */
  pendingCount(): number;
  readonly drops: DroppedFiles | null;
}

export const LOST_CONNECTION = '프로그램 본체와 연결하지 못했습니다: ';

/**
 * Replies are matched to calls by id; a reply for an unknown or already answered id
 * is dropped so that every call settles exactly once. Rejections carry plain text,
 * because the page shows String(error) to the user.
 */
export function createBridge(transport: Transport): Bridge {
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: string) => void }>();
  const listeners = new Map<string, Listener[]>();
  let nextId = 1;

  const sink: BridgeSink = {
    reply(id, ok, value) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(value);
      else call.reject(typeof value === 'string' ? value : String(value));
    },
    event(name, payload) {
      // A copy, so a listener that unsubscribes during delivery does not skip another.
      const list = listeners.get(name)?.slice() ?? [];
      for (const fn of list) {
        try {
          fn(payload);
        } catch (e) {
          console.error(e);
        }
      }
    },
  };
  transport.start(sink);

  return {
    kind: transport.kind,
    invoke<T>(cmd: string, args: Record<string, unknown> = {}) {
      const id = nextId++;
      return new Promise<T>((resolve, reject) => {
        pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
        try {
          transport.send(id, cmd, args);
        } catch (e) {
          sink.reply(id, false, LOST_CONNECTION + errorText(e));
        }
      });
    },
    listen(name, listener) {
      let list = listeners.get(name);
      if (!list) {
        list = [];
        listeners.set(name, list);
      }
      list.push(listener);
      let live = true;
      return () => {
        if (!live) return;
        live = false;
        const cur = listeners.get(name);
        const i = cur ? cur.indexOf(listener) : -1;
        if (cur && i >= 0) cur.splice(i, 1);
      };
    },
    fileUrl: (path) => transport.fileUrl(path),
    pendingCount: () => pending.size,
    drops: transport.drops ?? null,
  };
}

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
