import { useCallback, useEffect, useRef, useState } from 'react';
import { holdDroppedFiles, isDroppedCopy } from '../bridge';
import { keptSession, missingReason, reportUnreadable, saveSessionSoon } from '../frame/storage';
import { emptyHistory, recordEdit as recordSnapshot, undo as undoStep, type History } from './model/history';
import { removeSource, type AnimationProject } from './model/project';
import { BAD_PROJECT, animationSession, restoreProject } from './model/session';

export type ProjectChange = (p: AnimationProject) => AnimationProject;

export interface ProjectStore {
  project: AnimationProject;
  /** Applies a change to the latest project (not the one of the last render). */
  apply: (change: ProjectChange) => void;
  /** Called before an edit: keeps the project as an undo step unless it merges with the last. */
  recordEdit: (tag?: string) => void;
  /** recordEdit, then apply. */
  edit: (change: ProjectChange, tag?: string) => void;
  /** Goes back one step; false when there is none. */
  undo: () => boolean;
}

/**
 * The project lives in a ref as well as in state: loads and builds finish long after
 * the render that started them, and two edits in one event must see each other.
 */
/** The project of the last session where there is one; the undo history starts empty. */
function startingProject(): AnimationProject {
  const kept = restoreProject(keptSession('animation'), missingReason);
  if (kept.damaged) reportUnreadable('animation', BAD_PROJECT);
  return kept.project;
}

export function useProjectStore(): ProjectStore {
  const [project, setProject] = useState(startingProject);
  const latest = useRef(project);
  const history = useRef<History<AnimationProject>>(emptyHistory());
  useKeptProject(project, latest);
  // An undo step may bring a removed file back, so its file stays while the step is kept.
  useEffect(() => holdDroppedFiles('animation', () => projectFiles([project, ...history.current.snapshots])), [project]);

  const apply = useCallback((change: ProjectChange) => {
    latest.current = change(latest.current);
    setProject(latest.current);
  }, []);
  const recordEdit = useCallback((tag = '') => {
    history.current = recordSnapshot(history.current, latest.current, tag, Date.now());
  }, []);
  const edit = useCallback(
    (change: ProjectChange, tag = '') => {
      recordEdit(tag);
      apply(change);
    },
    [apply, recordEdit],
  );
  const undo = useCallback(() => {
    const step = undoStep(history.current);
    if (!step) return false;
    history.current = step.history;
    latest.current = step.project;
    setProject(step.project);
    return true;
  }, []);

  return { project, apply, recordEdit, edit, undo };
}

function withoutDroppedCopies(p: AnimationProject): AnimationProject {
  return p.sources.filter((s) => isDroppedCopy(s.path)).reduce((kept, s) => removeSource(kept, s.id), p);
}

function projectFiles(projects: readonly AnimationProject[]): string[] {
  return projects.flatMap((p) => [...p.sources.map((s) => s.path), ...p.scenes.map((s) => s.src)]);
}

/** Every change of the project is kept shortly after it is made. */
function useKeptProject(project: AnimationProject, latest: { current: AnimationProject }) {
  const started = useRef(false);
  useEffect(() => {
    // What was just restored needs no saving.
    if (!started.current) {
      started.current = true;
      return;
    }
    // Copies of dropped files end with the program, so the next start could only list them as gone.
    saveSessionSoon('animation', () => animationSession(withoutDroppedCopies(latest.current)));
  }, [project, latest]);
}
