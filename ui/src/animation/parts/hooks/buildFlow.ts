import { buildAnimation, onGifBuildProgress, pickAnimationSavePath } from '../../../bridge';
import { buildRequest, defaultFileName, formatLabel, type AnimationFormat } from '../../model/buildRequest';
import type { AnimationProject } from '../../model/project';

export interface BuildHost {
  /** What the build is doing, null when none runs (a running build can be cancelled). */
  setBuilding: (text: string | null) => void;
  setError: (text: string | null) => void;
  addDone: (path: string) => void;
}

/** Asks where to save, builds with progress, and reports the written path or the failure. */
export async function runBuild(project: AnimationProject, format: AnimationFormat, host: BuildHost): Promise<void> {
  let outPath: string | null;
  try {
    outPath = await pickAnimationSavePath(defaultFileName(project.title, format), format);
  } catch (e) {
    host.setError(String(e));
    return;
  }
  if (!outPath) return;
  const label = formatLabel(format);
  host.setBuilding(label + ' 내보내는 중…');
  host.setError(null);
  let stop: (() => void) | null = null;
  try {
    stop = await onGifBuildProgress((p) => host.setBuilding(`${label} 만드는 중… ${p.done}/${p.total}장`));
    host.addDone(await buildAnimation(buildRequest(project, outPath, format)));
  } catch (e) {
    host.setError(String(e));
  } finally {
    stop?.();
    host.setBuilding(null);
  }
}
