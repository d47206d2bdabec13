// Scores bench/framing_bench's results.json: our boxes become crops through the page's own
// arithmetic (ui/src/thumbnail/model/autoFrame.ts), libvips' crops are taken as they are.
// For each: how many crops cut into the product, and how far the least margin strays from
// the asked 8 % of the product's longer side. Run by bench/framing.sh:
//   (cd ui && npx vite-node --root .. ../bench/framing_score.ts <dir>/results.json)
import { readFileSync } from 'node:fs';
import { autoCrop } from '../ui/src/thumbnail/model/autoFrame';

type Rect = [number, number, number, number];
interface Result {
  file: string;
  width: number;
  height: number;
  truth: Rect;
  box: Rect | null;
  ms: number;
  decodeMs: number;
  searchMs: number;
  /** Absent when the run left libvips out. */
  vips?: Record<string, { crop: Rect; ms: number }>;
}

const MARGIN = 0.08;
const RATIOS: [string, number][] = [
  ['1:1', 1],
  ['4:5', 0.8],
];

/** The least margin around the product in the crop, in shares of the product's longer side; negative when cut. */
function leastMargin(truth: Rect, crop: { x: number; y: number; w: number; h: number }): number {
  const [x, y, w, h] = truth;
  return Math.min(x - crop.x, y - crop.y, crop.x + crop.w - (x + w), crop.y + crop.h - (y + h)) / Math.max(w, h);
}

interface Tally {
  crops: number;
  cut: number;
  marginError: number;
}
const tally = (): Tally => ({ crops: 0, cut: 0, marginError: 0 });
function count(t: Tally, margin: number) {
  t.crops++;
  // Half a pixel of a 6000-pixel photo is no cut.
  if (margin < -1e-4) t.cut++;
  t.marginError += Math.abs(margin - MARGIN);
}

const results: Result[] = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const outside = tally();
const inside = tally();
const vips = tally();
let missed = 0;
for (const r of results) {
  for (const [key, ratio] of RATIOS) {
    const v = r.vips?.[key].crop;
    if (v) count(vips, leastMargin(r.truth, { x: v[0], y: v[1], w: v[2], h: v[3] }));
    if (!r.box) continue;
    const box = { x: r.box[0], y: r.box[1], w: r.box[2], h: r.box[3] };
    count(outside, leastMargin(r.truth, autoCrop(box, r.width, r.height, ratio, MARGIN, true)));
    count(inside, leastMargin(r.truth, autoCrop(box, r.width, r.height, ratio, MARGIN, false)));
  }
  if (!r.box) missed++;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const pct = (t: Tally) => ((100 * t.marginError) / Math.max(t.crops, 1)).toFixed(1) + ' %';
const big = results.filter((r) => r.width * r.height >= 24e6);
console.log(`${results.length} photos (${big.length} of 24 MP), ${results.length * RATIOS.length} crops at 1:1 and 4:5; ${missed} photos without a found product`);
console.log('                                   cut the product   mean margin error   time per photo (median)');
const ms = (rs: Result[], key: 'ms' | 'decodeMs' | 'searchMs') => median(rs.map((r) => r[key])).toFixed(1);
console.log(`ours, "영역 벗어나기" on            ${String(outside.cut).padStart(4)} / ${outside.crops}      ${pct(outside).padStart(8)}          ${ms(results, 'ms')} ms (24 MP: ${ms(big, 'ms')} ms)`);
console.log(`ours, inside the photo only         ${String(inside.cut).padStart(4)} / ${inside.crops}      ${pct(inside).padStart(8)}`);
console.log(`  of which reduced decode ${ms(results, 'decodeMs')} ms, search ${ms(results, 'searchMs')} ms (24 MP: ${ms(big, 'decodeMs')} + ${ms(big, 'searchMs')} ms)`);
if (vips.crops > 0) {
  console.log(`vips smartcrop attention            ${String(vips.cut).padStart(4)} / ${vips.crops}      ${pct(vips).padStart(8)}          ${median(results.flatMap((r) => RATIOS.map(([k]) => r.vips![k].ms))).toFixed(1)} ms per crop (a command each)`);
}
// Each photo whose framed crop cuts its product, for a look at why.
for (const r of results) {
  if (!r.box) continue;
  const box = { x: r.box[0], y: r.box[1], w: r.box[2], h: r.box[3] };
  const worst = Math.min(...RATIOS.map(([, ratio]) => leastMargin(r.truth, autoCrop(box, r.width, r.height, ratio, MARGIN, true))));
  if (worst < -1e-4) console.log(`cut: ${r.file} truth ${r.truth.map(Math.round)} found ${r.box.map(Math.round)}`);
}
