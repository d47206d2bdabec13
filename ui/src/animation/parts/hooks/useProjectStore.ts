import { useCallback, useEffect, useRef, useState } from 'react';
import { holdDroppedFiles, isDroppedCopy } from '../../../bridge';
import { emptyHistory, gestureTag, record, redo as redoStep, undo as undoStep, type History } from '../../../frame/history';
import { sameValue } from '../../../frame/sameValue';
import { keptSession, missingReason, reportUnreadable, saveSessionSoon } from '../../../frame/storage';
import { removeSource, type AnimationProject } from '../../model/project';
import { BAD_PROJECT, animationSession, restoreProject } from '../../model/session';

export type ProjectChange = (p: AnimationProject) => AnimationProject;
/** Applies a change to the latest project as one undo step (see frame/history for tags). */
export type ProjectEdit = (change: ProjectChange, tag?: string) => void;

export interface ProjectStore {
  project: AnimationProject;
  edit: ProjectEdit;
  /** An edit function for one gesture: all its changes make one undo step. */
  gesture: () => ProjectEdit;
  /** Goes back one step; false when there is none. */
  undo: () => boolean;
  /** Goes forward one undone step; false when there is none. */
  redo: () => boolean;
}

/** The project of the last session where there is one; the undo history starts empty. */
function startingProject(): AnimationProject {
  const kept = restoreProject(keptSession('animation'), missingReason);
  if (kept.damaged) reportUnreadable('animation', BAD_PROJECT);
  return kept.project;
}

/**
 * Every change of the project goes through `edit`, so every change is an undo step and
 * an undo goes back exactly one. The project lives in a ref as well as in state: loads
 * finish long after the render that started them, and two edits in one event must see
 * each other.
 */
export function useProjectStore(): ProjectStore {
  const [project, setProject] = useState(startingProject);
  const latest = useRef(project);
  const history = useRef<History<AnimationProject>>(emptyHistory());
  useKeptProject(project, latest);
  // An undo or redo step may bring a removed file back, so its file stays while the step is kept.
  useEffect(
    () => holdDroppedFiles('animation', () => projectFiles([project, ...history.current.past, ...history.current.future])),
    [project],
  );

  const show = useCallback((next: AnimationProject) => {
    latest.current = next;
    setProject(next);
  }, []);
  const change = useCallback(
    (apply: ProjectChange, tag: string, windowMs?: number) => {
      const before = latest.current;
      const after = apply(before);
      // A change that changes nothing is no step: the next undo would seem dead.
      if (after === before || sameValue(after, before)) return;
      history.current = record(history.current, before, tag, Date.now(), windowMs);
      show(after);
    },
    [show],
  );
  const edit = useCallback<ProjectEdit>((apply, tag = '') => change(apply, tag), [change]);
  const gesture = useCallback(() => {
    const tag = gestureTag();
    return (apply: ProjectChange) => change(apply, tag, Infinity);
  }, [change]);
  const undo = useCallback(() => {
    const step = undoStep(history.current, latest.current);
    if (!step) return false;
    history.current = step.history;
    show(step.state);
    return true;
  }, [show]);
  const redo = useCallback(() => {
    const step = redoStep(history.current, latest.current);
    if (!step) return false;
    history.current = step.history;
    show(step.state);
    return true;
  }, [show]);

  return { project, edit, gesture, undo, redo };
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
