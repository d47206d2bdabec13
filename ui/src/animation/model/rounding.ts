/** Nearest whole number, halves away from zero, as the core rounds (Math.round sends -0.5 up). */
export function roundHalfAway(v: number): number {
  return Math.sign(v) * Math.round(Math.abs(v));
}
