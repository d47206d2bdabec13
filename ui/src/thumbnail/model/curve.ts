// The brightness curve: a few points through which a monotone cubic maps levels 0-255.

export interface CurvePoint {
  x: number;
  y: number;
}

export const IDENTITY_CURVE: readonly CurvePoint[] = [
  { x: 0, y: 0 },
  { x: 255, y: 255 },
];

const level = (v: number) => Math.min(Math.max(v, 0), 255);

export function identityCurve(): CurvePoint[] {
  return IDENTITY_CURVE.map((p) => ({ ...p }));
}

/** Sorted by x (stable), clamped, and stretched so the ends sit at 0 and 255. */
export function normalizeCurve(points: readonly CurvePoint[] | null | undefined): CurvePoint[] {
  const pts = (points ?? []).map((p) => ({ x: level(p.x), y: level(p.y) })).sort((a, b) => a.x - b.x);
  if (pts.length < 2) return identityCurve();
  pts[0].x = 0;
  pts[pts.length - 1].x = 255;
  return pts;
}

/** Tangents that keep the curve from overshooting between points. */
function tangents(pts: CurvePoint[], h: number[], d: number[]): number[] {
  const n = pts.length;
  const m = new Array<number>(n);
  m[0] = d[0];
  m[n - 1] = d[n - 2];
  for (let k = 1; k < n - 1; k++) {
    if (d[k - 1] * d[k] <= 0) {
      m[k] = 0;
    } else {
      const w1 = 2 * h[k] + h[k - 1];
      const w2 = h[k] + 2 * h[k - 1];
      m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k]);
    }
  }
  return m;
}

/** 256 output levels, one per input level. */
export function curveLut(points: readonly CurvePoint[] | null | undefined): number[] {
  const pts = normalizeCurve(points);
  const segments = pts.length - 1;
  const h: number[] = [];
  const d: number[] = [];
  for (let k = 0; k < segments; k++) {
    h.push(Math.max(pts[k + 1].x - pts[k].x, 0.000001));
    d.push((pts[k + 1].y - pts[k].y) / h[k]);
  }
  const m = tangents(pts, h, d);
  const table: number[] = [];
  let k = 0;
  for (let i = 0; i < 256; i++) {
    // A level exactly on a point belongs to the segment on its left.
    while (k < segments - 1 && i > pts[k + 1].x) k++;
    const t = (i - pts[k].x) / h[k];
    const t2 = t * t;
    const t3 = t2 * t;
    const v =
      (2 * t3 - 3 * t2 + 1) * pts[k].y +
      (t3 - 2 * t2 + t) * h[k] * m[k] +
      (-2 * t3 + 3 * t2) * pts[k + 1].y +
      (t3 - t2) * h[k] * m[k + 1];
    table.push(Math.floor(level(v) + 0.5));
  }
  return table;
}

/** Only the two-point diagonal counts; more points on the diagonal are an edited curve. */
export function isIdentityCurve(points: readonly CurvePoint[] | null | undefined): boolean {
  const pts = normalizeCurve(points);
  return pts.length === 2 && pts[0].y === 0 && pts[1].y === 255;
}

/** What the export item carries: the table, or nothing for no curve or the identity. */
export function curveTable(points: readonly CurvePoint[] | null | undefined): number[] | undefined {
  return points && !isIdentityCurve(points) ? curveLut(points) : undefined;
}

/** The table in the form of a colour-filter transfer table. */
export function lutTableValues(table: readonly number[]): string {
  return table.map((v) => (v / 255).toFixed(4)).join(' ');
}

/** An outline of the curve in a square of `size`, from 33 samples of the table. */
export function curvePath(table: readonly number[], size: number): string {
  const parts: string[] = [];
  for (let s = 0; s <= 32; s++) {
    const input = Math.min(255, s * 7.96875);
    const output = table[Math.round(input)];
    const x = (input / 255) * size;
    const y = size - (output / 255) * size;
    parts.push((s === 0 ? 'M' : 'L') + x.toFixed(2) + ',' + y.toFixed(2));
  }
  return parts.join('');
}

/** Where a pointer drag may put the point at `index`: ends move only up and down, inner points stay 6 apart from their neighbours. */
export function movePoint(points: readonly CurvePoint[], index: number, x: number, y: number): CurvePoint[] {
  const last = points.length - 1;
  return points.map((p, i) => {
    if (i !== index) return p;
    if (i === 0) return { x: 0, y };
    if (i === last) return { x: 255, y };
    return { x: Math.min(Math.max(x, points[i - 1].x + 6), points[i + 1].x - 6), y };
  });
}

/** The first point whose drawing position lies within `reach` drawing units of (px, py). */
export function pointNear(
  points: readonly CurvePoint[],
  px: number,
  py: number,
  size: number,
  reach: number,
  from = 0,
  to = points.length,
): number {
  for (let i = from; i < to; i++) {
    const dx = (points[i].x / 255) * size - px;
    const dy = size - (points[i].y / 255) * size - py;
    if (Math.hypot(dx, dy) <= reach) return i;
  }
  return -1;
}
