// Two PNGs of one size whose samples differ by at most one level: the
// tolerance allowed between the two systems' builds, where the C runtimes
// may round one float differently in a resampling weight.
//   node scripts/windows/near_png.mjs A.png B.png
import { readFileSync } from 'node:fs';
import { readPng } from '../../ui/e2e/harness.mjs';

const [a, b] = process.argv.slice(2).map((file) => readPng(readFileSync(file)));
if (a.width !== b.width || a.height !== b.height) {
  console.log(`sizes differ: ${a.width}x${a.height} and ${b.width}x${b.height}`);
  process.exit(1);
}
let off = 0;
let worst = 0;
for (let y = 0; y < a.height; y++) {
  for (let x = 0; x < a.width; x++) {
    const p = a.rgba(x, y);
    const q = b.rgba(x, y);
    for (let i = 0; i < 4; i++) {
      const d = Math.abs(p[i] - q[i]);
      if (d > 0) off++;
      worst = Math.max(worst, d);
    }
  }
}
console.log(`${off} of ${a.width * a.height * 4} samples differ, by at most ${worst}`);
process.exit(worst <= 1 ? 0 : 1);
