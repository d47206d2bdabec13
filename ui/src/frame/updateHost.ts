// How the page reaches the host's updater: check, download-and-install with
// progress, relaunch. The host keeps the found release between the calls.
import { checkForUpdate, installUpdate, listen, relaunchProgram } from '../bridge';
import { saveBeforeRelaunch } from './storage';
import type { DownloadEvent } from './updateState';

export interface FoundRelease {
  version: string;
  currentVersion: string | null;
}

export interface UpdaterHost {
  check(): Promise<FoundRelease | null>;
  downloadAndInstall(onProgress: (e: DownloadEvent) => void): Promise<void>;
  relaunch(): Promise<void>;
}

function asRelease(answer: unknown): FoundRelease | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const r = answer as Record<string, unknown>;
  if (typeof r.version !== 'string' || r.version === '') return null;
  return { version: r.version, currentVersion: typeof r.currentVersion === 'string' ? r.currentVersion : null };
}

export const bridgeUpdater: UpdaterHost = {
  async check() {
    return asRelease(await checkForUpdate());
  },
  async downloadAndInstall(onProgress) {
    const stop = listen('update-progress', (payload) => onProgress(payload as DownloadEvent));
    try {
      await installUpdate();
    } finally {
      stop();
    }
  },
  async relaunch() {
    // The new program starts from what is kept; the work of this moment must be in it.
    await saveBeforeRelaunch();
    await relaunchProgram();
  },
};
