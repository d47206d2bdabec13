import { extensionOf } from '../bridge/paths';
import type { DragDropEvent } from '../bridge/types';

export interface DropStep {
  hovering: boolean;
  /** Accepted paths of a drop, in the order given; empty for every other event. */
  accepted: string[];
}

/** What one host drag-and-drop event means for a workspace that accepts these extensions. */
export function fileDropStep(event: DragDropEvent, extensions: readonly string[]): DropStep {
  if (event.type === 'enter' || event.type === 'over') return { hovering: true, accepted: [] };
  if (event.type === 'drop') {
    const paths = Array.isArray(event.paths) ? event.paths : [];
    return {
      hovering: false,
      accepted: paths.filter((p) => typeof p === 'string' && extensions.includes(extensionOf(p))),
    };
  }
  return { hovering: false, accepted: [] };
}
