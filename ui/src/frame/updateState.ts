// The update prompt's state machine, kept free of React and of the host so
// every stage change and the percentage rule can be checked on their own.

export type UpdateStage = 'idle' | 'found' | 'downloading' | 'ready' | 'failed';

export interface UpdateState {
  stage: UpdateStage;
  version: string | null;
  currentVersion: string | null;
  percent: number;
  error: string | null;
  total: number;
  received: number;
}

export type DownloadEvent =
  | { event: 'Started'; contentLength?: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

export type UpdateAction =
  | { type: 'found'; version: string; currentVersion: string | null }
  | { type: 'install' }
  | { type: 'download'; progress: DownloadEvent }
  | { type: 'installed' }
  | { type: 'failed'; error: string }
  | { type: 'dismiss' };

export const SKIPPED_VERSION_KEY = 'quillo-thumbnail/skipped-version';

export const initialUpdateState: UpdateState = {
  stage: 'idle',
  version: null,
  currentVersion: null,
  percent: 0,
  error: null,
  total: 0,
  received: 0,
};

/** Stages from which the user can start a download; there is one at a time. */
export function canInstall(stage: UpdateStage): boolean {
  return stage === 'found' || stage === 'failed';
}

export function updateReducer(state: UpdateState, action: UpdateAction): UpdateState {
  switch (action.type) {
    case 'found':
      // A periodic check must not pull the prompt out from under a running
      // download or an install about to relaunch.
      if (state.stage === 'downloading' || state.stage === 'ready') return state;
      return {
        ...state,
        stage: 'found',
        version: action.version,
        currentVersion: action.currentVersion,
        error: null,
      };
    case 'install':
      if (!canInstall(state.stage)) return state;
      return { ...state, stage: 'downloading', percent: 0, error: null, total: 0, received: 0 };
    case 'download': {
      if (state.stage !== 'downloading') return state;
      const p = action.progress;
      if (p.event === 'Started') {
        const total = typeof p.contentLength === 'number' && p.contentLength > 0 ? p.contentLength : 0;
        return { ...state, total, received: 0 };
      }
      if (p.event === 'Progress') {
        const received = state.received + p.chunkLength;
        const percent =
          state.total > 0 ? Math.min(99, Math.round((received / state.total) * 100)) : state.percent;
        return { ...state, received, percent };
      }
      return { ...state, percent: 100 };
    }
    case 'installed':
      return state.stage === 'downloading' ? { ...state, stage: 'ready' } : state;
    case 'failed':
      return { ...state, stage: 'failed', error: action.error };
    case 'dismiss':
      return { ...state, stage: 'idle' };
  }
}

/** What a check result does, given the version the user put off this session. */
export function offerFor(
  found: { version: string; currentVersion: string | null } | null,
  skipped: string | null,
): UpdateAction | null {
  if (!found) return null;
  if (skipped !== null && found.version === skipped) return null;
  return { type: 'found', version: found.version, currentVersion: found.currentVersion };
}

export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}
