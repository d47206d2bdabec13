// What the page keeps between starts: the settings under their storage keys and the
// work of each workspace. The program keeps them in files of its own, because the
// origin's storage is new at every start in browser mode and the Windows window. They
// are read once before the workspaces mount; the page then works on its copy in memory
// and writes each change through. This is the only module that calls the store.

import { readStore, setStoreAside, writeStore } from '../bridge';

export type SessionSlot = 'thumbnail' | 'animation';
export type Slot = 'settings' | SessionSlot;

/** The part of the origin's storage the settings modules use. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

interface StoreReply {
  settings: Record<string, string>;
  settingsKept: boolean;
  thumbnail: unknown;
  animation: unknown;
  setAside: string[];
  missing: Record<string, string>;
}

/** Every setting of the page starts with this prefix; the older copy in the origin's storage is found by it. */
const SETTING_PREFIX = 'nimbet-thumbnail/';

export const UNREADABLE_NOTICE = '저장해 둔 작업 내용 일부를 읽지 못해 그 부분은 처음 상태로 시작합니다';
export const SET_ASIDE_NOTICE = '읽지 못한 내용은 따로 보관해 두었습니다: ';
export const UNSAVED_NOTICE = '작업 내용을 저장하지 못했습니다. 프로그램을 닫으면 이번 작업은 남지 않습니다.';

const settings = new Map<string, string>();
const sessions: Record<SessionSlot, unknown> = { thumbnail: null, animation: null };
let missing: Record<string, string> = {};
let problems: string[] = [];
let setAside: string[] = [];
let writeFailed = false;
const noticeListeners = new Set<() => void>();

/**
 * Writes go out one at a time per slot and only the newest waiting value is sent, so
 * a slow write is never overtaken by an older one and the file ends as the page is.
 */
interface Lane {
  running: Promise<void> | null;
  waiting: { value: unknown } | null;
}
const lanes = new Map<Slot, Lane>();

function lane(slot: Slot): Lane {
  let l = lanes.get(slot);
  if (!l) {
    l = { running: null, waiting: null };
    lanes.set(slot, l);
  }
  return l;
}

function write(slot: Slot, value: unknown): void {
  const l = lane(slot);
  l.waiting = { value };
  if (!l.running) l.running = drain(slot, l);
}

async function drain(slot: Slot, l: Lane): Promise<void> {
  while (l.waiting) {
    const { value } = l.waiting;
    l.waiting = null;
    try {
      await writeStore(slot, value);
    } catch {
      // The copy in memory still holds; the seller is told once that it is not kept.
      if (!writeFailed) {
        writeFailed = true;
        announce();
      }
    }
  }
  l.running = null;
}

function settingsRecord(): Record<string, string> {
  return Object.fromEntries(settings);
}

/** The settings in the origin's own storage, from before the program kept them itself. */
function originSettings(origin: Storage | null): Record<string, string> {
  const found: Record<string, string> = {};
  try {
    for (let i = 0; origin && i < origin.length; i++) {
      const key = origin.key(i);
      const value = key === null ? null : origin.getItem(key);
      if (key?.startsWith(SETTING_PREFIX) && value !== null) found[key] = value;
    }
  } catch {
    // Storage switched off: there is nothing to bring over.
  }
  return found;
}

function originStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/**
 * Reads what the program keeps; called once, before the page mounts. Never fails: with
 * the program out of reach the page starts as new and keeps its work in memory.
 */
export async function openStore(origin: Storage | null = originStorage()): Promise<void> {
  let reply: StoreReply | null = null;
  try {
    reply = await readStore<StoreReply>();
  } catch {
    reply = null;
  }
  settings.clear();
  // Closing the window or the tab: what changed in the last moment goes out now.
  window.addEventListener('pagehide', saveSessionsNow);
  if (reply) {
    for (const [key, value] of Object.entries(reply.settings ?? {})) {
      if (typeof value === 'string') settings.set(key, value);
    }
    sessions.thumbnail = reply.thumbnail ?? null;
    sessions.animation = reply.animation ?? null;
    missing = reply.missing ?? {};
    setAside = Array.isArray(reply.setAside) ? reply.setAside : [];
  }
  // The first start after the program began keeping the settings: what the window's
  // web view held in its own storage is brought over once, so no channel list is lost.
  if (reply && !reply.settingsKept) {
    const older = originSettings(origin);
    if (Object.keys(older).length > 0) {
      for (const [key, value] of Object.entries(older)) settings.set(key, value);
      write('settings', settingsRecord());
    }
  }
}

/** The kept settings; a change is written through at once. */
export const keptSettings: KeyValueStore = {
  getItem: (key) => settings.get(key) ?? null,
  setItem(key, value) {
    if (settings.get(key) === value) return;
    settings.set(key, value);
    write('settings', settingsRecord());
  },
};

/** The work a workspace left at the last close, as it was stored (checked by the workspace). */
export function keptSession(slot: SessionSlot): unknown {
  return sessions[slot];
}

/** Why a file the kept work names cannot be opened now; undefined when it can. */
export function missingReason(path: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(missing, path) ? missing[path] : undefined;
}

export function saveSession(slot: SessionSlot, value: unknown): void {
  sessions[slot] = value;
  write(slot, value);
}

/**
 * Saves shortly after the last change and at least once a second while changes keep
 * coming (a drag changes the crop at every pointer move; it is kept as it goes, not at
 * every step). `build` makes the record when the save happens, from the latest state.
 */
export const SAVE_QUIET_MS = 300;
export const SAVE_MAX_WAIT_MS = 1000;
const builders = new Map<SessionSlot, () => unknown>();
let quietTimer: ReturnType<typeof setTimeout> | null = null;
let deadlineTimer: ReturnType<typeof setTimeout> | null = null;

export function saveSessionSoon(slot: SessionSlot, build: () => unknown): void {
  builders.set(slot, build);
  if (quietTimer !== null) clearTimeout(quietTimer);
  quietTimer = setTimeout(saveSessionsNow, SAVE_QUIET_MS);
  if (deadlineTimer === null) deadlineTimer = setTimeout(saveSessionsNow, SAVE_MAX_WAIT_MS);
}

/** Sends every change still waiting (the page is going away, or the program relaunches). */
export function saveSessionsNow(): void {
  if (quietTimer !== null) clearTimeout(quietTimer);
  if (deadlineTimer !== null) clearTimeout(deadlineTimer);
  quietTimer = deadlineTimer = null;
  const waiting = [...builders];
  builders.clear();
  for (const [slot, build] of waiting) saveSession(slot, build());
}

/** Before the program replaces itself: everything saved and answered. */
export async function saveBeforeRelaunch(): Promise<void> {
  saveSessionsNow();
  await flushStore();
}

/** The workspace starts over: what was kept for it is dropped, on disk too. */
export function forgetSession(slot: SessionSlot): void {
  saveSession(slot, {});
}

/** Resolves once every write sent so far has been answered (before a relaunch). */
export async function flushStore(): Promise<void> {
  for (;;) {
    const running = [...lanes.values()].map((l) => l.running).filter((r): r is Promise<void> => r !== null);
    if (running.length === 0) return;
    await Promise.all(running);
  }
}

const copied = new Set<Slot>();

/**
 * A part of the kept work (named as the notice names it) could not be used and started
 * afresh. The file it came from is copied aside once before the next write replaces it.
 */
export function reportUnreadable(slot: Slot, what: string): void {
  if (!copied.has(slot)) {
    copied.add(slot);
    setStoreAside(slot).then(
      (name) => {
        if (typeof name === 'string' && !setAside.includes(name)) setAside = [...setAside, name];
        announce();
      },
      () => {},
    );
  }
  if (problems.includes(what)) return;
  problems = [...problems, what];
  announce();
}

/** The one notice about kept work, or null when all went well. */
export function storeNotice(): string | null {
  const lines: string[] = [];
  if (problems.length > 0 || setAside.length > 0) {
    lines.push(UNREADABLE_NOTICE + (problems.length > 0 ? ` (${problems.join(', ')}).` : '.'));
    if (setAside.length > 0) lines.push(SET_ASIDE_NOTICE + setAside.join(', '));
  }
  if (writeFailed) lines.push(UNSAVED_NOTICE);
  return lines.length > 0 ? lines.join(' ') : null;
}

export function watchStoreNotice(listener: () => void): () => void {
  noticeListeners.add(listener);
  return () => noticeListeners.delete(listener);
}

function announce(): void {
  for (const fn of [...noticeListeners]) fn();
}

/** Forgets everything read (tests start each case from nothing). */
export function resetStoreForTests(): void {
  settings.clear();
  sessions.thumbnail = null;
  sessions.animation = null;
  missing = {};
  problems = [];
  setAside = [];
  writeFailed = false;
  lanes.clear();
  copied.clear();
  builders.clear();
  if (quietTimer !== null) clearTimeout(quietTimer);
  if (deadlineTimer !== null) clearTimeout(deadlineTimer);
  quietTimer = deadlineTimer = null;
}
