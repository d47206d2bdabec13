export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** Value while dragging: where the drag started plus the pointer's travel, kept in range. */
export function dragValue(
  startValue: number,
  startX: number,
  x: number,
  perPixel: number,
  min: number,
  max: number,
): number {
  return clamp(startValue + (x - startX) * perPixel, min, max);
}

/** +1 or −1 step for the arrow keys, 0 for any other key. */
export function keyDirection(key: string): number {
  if (key === 'ArrowRight' || key === 'ArrowUp') return 1;
  if (key === 'ArrowLeft' || key === 'ArrowDown') return -1;
  return 0;
}
