// Where a tooltip goes and how its text breaks into lines; kept free of React and the DOM.

/** One line per sentence: breaks at white space that follows a full stop, so "1.5" stays whole. */
export function splitTipLines(text: string): string[] {
  return text
    .split(/(?<=\.)\s+/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

export const TIP_MARGIN = 10;
export const TIP_GAP = 6;

export interface TriggerRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface TipPlacement {
  left: number;
  top: number;
  below: boolean;
}

/**
 * Places the box (w × h) with its bottom centre above the trigger, flipped below when it
 * would come closer than the margin to the top of the window, and kept the margin away
 * from both side edges.
 */
export function placeTooltip(trigger: TriggerRect, w: number, h: number, windowWidth: number): TipPlacement {
  const lo = w / 2 + TIP_MARGIN;
  const hi = windowWidth - w / 2 - TIP_MARGIN;
  const centre = trigger.left + trigger.width / 2;
  const x = lo > hi ? windowWidth / 2 : Math.min(Math.max(centre, lo), hi);
  let bottom = trigger.top - TIP_GAP;
  const below = bottom - h < TIP_MARGIN;
  if (below) bottom = trigger.top + trigger.height + TIP_GAP + h;
  return { left: x - w / 2, top: bottom - h, below };
}

/** Widest the box may grow in a window of this width. */
export function tipMaxWidth(windowWidth: number): number {
  return Math.min(620, windowWidth - 24);
}
