/** Milliseconds as seconds for the screen: 1000 → "1초", 1234 → "1.23초", 700 → "0.7초". */
export function formatSeconds(ms: number): string {
  const seconds = Math.round(ms / 10) / 100;
  return String(Number(seconds.toFixed(2))) + '초';
}
