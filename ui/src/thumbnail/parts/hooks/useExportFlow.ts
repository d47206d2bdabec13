import { useEffect, useRef, type Dispatch } from 'react';
import { exportThumbnails, onExportProgress } from '../../../bridge';
import {
  buildExportRequest,
  defaultFileName,
  enabledChannels,
  exportDialogTitle,
  exportItems,
  type ExportKind,
} from '../../model/exportRequest';
import { storeSetting } from '../../model/settings';
import { selectedPhoto, type WorkspaceAction, type WorkspaceState } from '../../model/state';
import { pickOutputFolder } from './pickOutputFolder';

/**
 * Subscribes to the export progress for the workspace's life and returns the export action.
 * One export runs at a time: a second press while one runs does nothing.
 */
export function useExportFlow(state: WorkspaceState, dispatch: Dispatch<WorkspaceAction>): (kind: ExportKind) => Promise<void> {
  const latest = useRef(state);
  latest.current = state;
  const running = useRef(false);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    void onExportProgress((progress) => dispatch({ type: 'exportProgressed', progress })).then((unsubscribe) => {
      if (gone) unsubscribe();
      else stop = unsubscribe;
    });
    return () => {
      gone = true;
      stop?.();
    };
  }, [dispatch]);

  return async (kind) => {
    if (running.current) return;
    const s = latest.current;
    const items = exportItems(kind, s.photos, selectedPhoto(s));
    const channels = enabledChannels(s.channels);
    if (items.length === 0 || channels.length === 0) return;
    running.current = true;
    try {
      const { naming, animSave, padColor, outDir: lastFolder } = s.settings;
      const count = items.length * channels.length;
      let folder: string | null;
      try {
        folder = await pickOutputFolder(lastFolder, defaultFileName(items, channels, naming, animSave), exportDialogTitle(count));
      } catch (e) {
        dispatch({ type: 'exportFinished', result: null, error: String(e) });
        return;
      }
      if (!folder) return;
      storeSetting('outDir', folder);
      dispatch({ type: 'exportStarted', outDir: folder, total: count });
      try {
        const result = await exportThumbnails(buildExportRequest(items, channels, { outDir: folder, naming, padColor, animSave }));
        dispatch({ type: 'exportFinished', result, error: null });
      } catch (e) {
        dispatch({ type: 'exportFinished', result: null, error: e instanceof Error ? e.message : String(e) });
      }
    } finally {
      running.current = false;
    }
  };
}
