import { useCallback, useEffect, useReducer, useRef } from 'react';
import { bridgeUpdater, type UpdaterHost } from './updateHost';
import {
  canInstall,
  errorText,
  initialUpdateState,
  offerFor,
  SKIPPED_VERSION_KEY,
  updateReducer,
  type UpdateState,
} from './updateState';

export const FIRST_CHECK_MS = 5_000;
export const CHECK_EVERY_MS = 21_600_000;

export interface UpdateView extends UpdateState {
  install(): void;
  dismiss(): void;
}

function skippedVersion(storage: Storage): string | null {
  try {
    return storage.getItem(SKIPPED_VERSION_KEY);
  } catch {
    return null;
  }
}

/** Checks shortly after start and every six hours; offers, installs, relaunches. */
export function watchUpdates(host: UpdaterHost = bridgeUpdater, storage: Storage = sessionStorage): UpdateView {
  const [state, dispatch] = useReducer(updateReducer, initialUpdateState);
  const stage = useRef(state.stage);
  stage.current = state.stage;
  const installing = useRef(false);

  useEffect(() => {
    let alive = true;
    const check = async () => {
      try {
        const action = offerFor(await host.check(), skippedVersion(storage));
        if (alive && action) dispatch(action);
      } catch (e) {
        console.error('업데이트 확인 실패:', e);
      }
    };
    const first = window.setTimeout(check, FIRST_CHECK_MS);
    const every = window.setInterval(check, CHECK_EVERY_MS);
    return () => {
      alive = false;
      window.clearTimeout(first);
      window.clearInterval(every);
    };
  }, [host, storage]);

  const install = useCallback(async () => {
    // One download at a time, whatever a later check says meanwhile.
    if (installing.current || !canInstall(stage.current)) return;
    installing.current = true;
    dispatch({ type: 'install' });
    try {
      await host.downloadAndInstall((progress) => dispatch({ type: 'download', progress }));
      dispatch({ type: 'installed' });
      await host.relaunch();
    } catch (e) {
      dispatch({ type: 'failed', error: errorText(e) });
    } finally {
      installing.current = false;
    }
  }, [host]);

  const dismiss = useCallback(() => {
    if (state.version !== null) {
      try {
        storage.setItem(SKIPPED_VERSION_KEY, state.version);
      } catch {
        // Without session storage the prompt simply comes back next check.
      }
    }
    dispatch({ type: 'dismiss' });
  }, [state.version, storage]);

  return { ...state, install: () => void install(), dismiss };
}
