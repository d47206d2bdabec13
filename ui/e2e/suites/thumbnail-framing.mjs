// "자동 맞춤" for a batch of product photos on plain backdrops, driven with the mouse and
// keyboard in browser mode: every exported file holds its whole product with the margin
// (read off the written pixels), and one Ctrl+Z gives every photo its crops back. Two more
// products on backdrops of their own colour, framed past the photo's edge, are each padded
// in their own backdrop.

import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { artifacts, assert, check, keptRecord, keptRecordWhen, offlineEnv, openWorkspaces, png, readPng, sleep, WAIT } from '../harness.mjs';

const W = 900;
const H = 700;
const MARGIN = 0.08;

// Ten products: shapes, colours and places differ; two backdrops; some cast a soft shadow;
// one touches the left edge, so its framing must reach outside the photo.
const PRODUCTS = [
  { box: [300, 200, 300, 300], colour: [200, 40, 40], ellipse: false, backdrop: 255, shadow: true },
  { box: [120, 150, 260, 420], colour: [30, 60, 170], ellipse: true, backdrop: 255, shadow: false },
  { box: [500, 100, 300, 200], colour: [20, 120, 60], ellipse: false, backdrop: 242, shadow: true },
  { box: [0, 250, 280, 300], colour: [60, 60, 60], ellipse: false, backdrop: 255, shadow: false },
  { box: [350, 300, 420, 260], colour: [230, 140, 20], ellipse: true, backdrop: 242, shadow: false },
  { box: [250, 80, 180, 520], colour: [120, 30, 140], ellipse: false, backdrop: 255, shadow: true },
  { box: [420, 380, 360, 220], colour: [10, 140, 150], ellipse: true, backdrop: 255, shadow: false },
  { box: [200, 200, 500, 300], colour: [150, 90, 40], ellipse: false, backdrop: 242, shadow: false },
  { box: [600, 150, 200, 400], colour: [200, 30, 110], ellipse: true, backdrop: 255, shadow: true },
  { box: [330, 240, 240, 240], colour: [40, 40, 190], ellipse: false, backdrop: 242, shadow: false },
];

// Products on the left edge of tinted backdrops: framed, their crops reach outside the photo.
const TINTED = [
  { box: [0, 250, 280, 300], colour: [40, 40, 40], ellipse: false, backdrop: [236, 226, 206], shadow: false },
  { box: [0, 180, 240, 380], colour: [180, 30, 40], ellipse: true, backdrop: [200, 218, 236], shadow: false },
];
const hex = (rgb) => '#' + rgb.map((c) => c.toString(16).padStart(2, '0')).join('');

function inside(p, x, y) {
  const [bx, by, bw, bh] = p.box;
  if (!p.ellipse) return x >= bx && x < bx + bw && y >= by && y < by + bh;
  const u = (x + 0.5 - bx - bw / 2) / (bw / 2);
  const v = (y + 0.5 - by - bh / 2) / (bh / 2);
  return u * u + v * v <= 1;
}

function productPhoto(p) {
  const [bx, by, bw, bh] = p.box;
  return png(W, H, (x, y) => {
    if (inside(p, x, y)) return p.colour;
    if (Array.isArray(p.backdrop)) return p.backdrop;
    let level = p.backdrop;
    if (p.shadow) {
      // A soft darkening under the product, at most 15 %: a shadow, not the product.
      const u = (x - bx - bw / 2) / (bw * 0.7);
      const v = (y - by - bh) / (bh * 0.25);
      level *= 1 - 0.15 * Math.max(0, 1 - Math.sqrt(u * u + v * v));
    }
    const l = Math.round(level);
    return [l, l, l];
  });
}

/** The bounds of the pixels that differ strongly from the backdrop: the product as written. */
function productBounds(out, backdrop) {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (let y = 0; y < out.height; y++) {
    for (let x = 0; x < out.width; x++) {
      const c = out.rgba(x, y);
      if (Math.max(Math.abs(c[0] - backdrop), Math.abs(c[1] - backdrop), Math.abs(c[2] - backdrop)) < 60) continue;
      x0 = Math.min(x0, x);
      y0 = Math.min(y0, y);
      x1 = Math.max(x1, x + 1);
      y1 = Math.max(y1, y + 1);
    }
  }
  return { x0, y0, x1, y1 };
}

export default async function thumbnailFraming() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillo-framing-'));
  const photos = PRODUCTS.map((p, i) => {
    const file = path.join(work, `product-${String(i + 1).padStart(2, '0')}.png`);
    writeFileSync(file, productPhoto(p));
    return file;
  });
  const tinted = TINTED.map((p, i) => {
    const file = path.join(work, `tinted-${i + 1}.png`);
    writeFileSync(file, productPhoto(p));
    return file;
  });
  const outDir = path.join(work, 'out');
  mkdirSync(outDir);
  const tintedOut = path.join(work, 'out-tinted');
  mkdirSync(tintedOut);
  const dialogs = path.join(work, 'dialogs.json');
  writeFileSync(
    dialogs,
    JSON.stringify({
      'shell:open_files': [photos, tinted],
      'shell:save_file': [path.join(outDir, 'chosen.png'), path.join(tintedOut, 'chosen.png')],
      'shell:pick_folder': [outDir, tintedOut],
    }),
  );

  let server;
  let context;
  try {
    const opened = await openWorkspaces(work, dialogs, offlineEnv(work));
    ({ server, context } = opened);
    const { page, pageErrors } = opened;
    const thumb = page.locator('[data-workspace="thumbnail"]');
    const list = thumb.locator('.photo-list');
    const rows = list.locator('.photo-row');
    const keptPhotos = () => keptRecord(work, 'session-thumbnail.json')?.photos ?? [];

    await check('ten product photos are added; ↑ and ↓ move through the list', async () => {
      await thumb.getByText('채널 썸네일 만들기').click();
      await rows.nth(9).waitFor({ timeout: WAIT });
      await thumb.locator('.crop-stage').waitFor({ timeout: WAIT });
      const selected = () => list.locator('.photo-row.is-selected').getAttribute('data-path');
      assert((await selected()) === photos[0], 'the first photo is shown');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      assert((await selected()) === photos[2], 'two rows down: ' + (await selected()));
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowUp');
      assert((await selected()) === photos[0], 'back at the top, and no further: ' + (await selected()));
    });

    await check('"전체 자동 맞춤" frames every photo in one step and marks the rows', async () => {
      await thumb.getByText('영역 벗어나기').click();
      await list.getByRole('button', { name: '전체 자동 맞춤' }).click();
      await list.getByTestId('framing-note').getByText('10장을 맞췄습니다.').waitFor({ timeout: WAIT * 2 });
      assert((await list.locator('.photo-badge.is-auto').count()) === 10, 'ten rows marked as framed automatically');
      // The product at the left edge needs room outside: the pad colour is its backdrop, white.
      const deadline = Date.now() + WAIT;
      while (keptPhotos().filter((p) => p.crops['1:1'] && p.crops['4:5']).length < 10 && Date.now() < deadline) await sleep(50);
      assert(keptPhotos().every((p) => p.framing === 'auto'), 'the marks are kept with the work');
    });

    await check('every exported file holds its whole product with the even margin', async () => {
      await thumb.getByRole('button', { name: '전체 내보내기' }).click();
      await thumb.getByText(/완료: 20\/20/).waitFor({ timeout: WAIT * 4 });
      const kept = keptPhotos();
      for (const [i, p] of PRODUCTS.entries()) {
        const stem = path.basename(photos[i], '.png');
        for (const [name, ow, oh, key] of [['쿠팡+스마트스토어', 1000, 1000, '1:1'], ['자사몰', 800, 1000, '4:5']]) {
          const out = readPng(readFileSync(path.join(outDir, `${name}_${ow}x${oh}_${stem}.png`)));
          assert(out.width === ow && out.height === oh, `${stem} ${name}: ${out.width}×${out.height}`);
          const b = productBounds(out, p.backdrop);
          const [, , bw, bh] = p.box;
          // The crop's width is the output's: the kept crop says the scale.
          const scale = ow / kept[i].crops[key].w;
          const what = `${stem} ${name} ${JSON.stringify(b)}`;
          // Wholly inside: the product's full width and height as drawn. A cut makes a side short;
          // the resampler's blur may add up to one photo pixel at either end.
          for (const [got, drawn, side] of [[b.x1 - b.x0, bw * scale, 'width'], [b.y1 - b.y0, bh * scale, 'height']]) {
            assert(got >= drawn - 3 && got <= drawn + 2 * scale + 1, `${what}: ${side} ${got} for ${drawn.toFixed(1)}`);
          }
          const margins = [b.x0, b.y0, ow - b.x1, oh - b.y1];
          const least = Math.min(...margins) / (Math.max(bw, bh) * scale);
          assert(least >= MARGIN - 0.01 && least <= MARGIN + 0.03, `${what}: least margin ${least.toFixed(3)} of the product`);
          // Centred on the product, within a percent of the picture (the box is found on a reduced decode).
          assert(Math.abs(margins[0] - margins[2]) <= 10 && Math.abs(margins[1] - margins[3]) <= 10, `${what}: not centred ${margins}`);
        }
      }
    });

    await check('the framed batch on screen, kept as a screenshot', async () => {
      mkdirSync(artifacts, { recursive: true });
      await rows.nth(3).click();
      await thumb.locator('img.crop-photo').first().evaluate((img) => (img.complete ? null : new Promise((r) => (img.onload = r))));
      await page.screenshot({ path: path.join(artifacts, 'auto-framing.png') });
    });

    await check('one Ctrl+Z gives every photo back its crops and takes the marks away', async () => {
      await page.mouse.click(5, 5);
      await page.keyboard.press('Control+z');
      await list.locator('.photo-badge.is-auto').first().waitFor({ state: 'detached', timeout: WAIT });
      const deadline = Date.now() + WAIT;
      while (keptPhotos().some((p) => Object.keys(p.crops).length > 0) && Date.now() < deadline) await sleep(50);
      const kept = keptPhotos();
      assert(kept.length === 10 && kept.every((p) => Object.keys(p.crops).length === 0 && p.framing === undefined), JSON.stringify(kept.map((p) => p.crops)));
    });

    await check('"이 맞춤을 전체에 적용" carries the shown crop to the ticked photos only, as one step', async () => {
      await rows.nth(0).click();
      await thumb.getByRole('button', { name: '자동 맞춤', exact: true }).click();
      await list.locator('.photo-row.is-selected .photo-badge.is-auto').waitFor({ timeout: WAIT });
      await rows.nth(1).getByRole('checkbox').click();
      await rows.nth(2).getByRole('checkbox').click();
      await list.getByRole('button', { name: '이 맞춤을 전체에 적용' }).click();
      await list.getByTestId('framing-note').getByText('2장에 적용했습니다.').waitFor({ timeout: WAIT });
      const crops = async () => {
        for (const deadline = Date.now() + WAIT; Date.now() < deadline; await sleep(50)) {
          const kept = keptPhotos();
          if (kept[1]?.crops['1:1'] && kept[2]?.crops['1:1']) return kept;
        }
        return keptPhotos();
      };
      const kept = await crops();
      // Both photos have a product: the crop sits on each one's product as it sits on the first's.
      for (const i of [1, 2]) {
        const c = kept[i].crops['1:1'];
        const [bx, by, bw, bh] = PRODUCTS[i].box;
        assert(c && c.x <= bx && c.y <= by && c.x + c.w >= bx + bw && c.y + c.h >= by + bh, `photo ${i + 1}: ${JSON.stringify(c)}`);
      }
      assert(Object.keys(kept[3].crops).length === 0, 'an unticked photo is left alone');
      await page.keyboard.press('Control+z');
      for (const deadline = Date.now() + WAIT; Date.now() < deadline && keptPhotos()[1]?.crops['1:1']; ) await sleep(50);
      const after = keptPhotos();
      assert(!after[1].crops['1:1'] && !after[2].crops['1:1'] && after[0].crops['1:1'], 'one Ctrl+Z undid the carried crops only');
      assert(pageErrors.length === 0, pageErrors.join('\n'));
    });

    await check('two photos on tinted backdrops, framed past their edge: each file is padded in its own backdrop, kept and undone per photo', async () => {
      await list.getByRole('button', { name: '+ 추가' }).click();
      await rows.nth(11).waitFor({ timeout: WAIT });
      for (const i of [10, 11]) {
        await rows.nth(i).click();
        await thumb.getByRole('button', { name: '자동 맞춤', exact: true }).click();
        await list.locator('.photo-row.is-selected .photo-badge.is-auto').waitFor({ timeout: WAIT });
      }
      const want = TINTED.map((p) => hex(p.backdrop));
      const padsKept = await keptRecordWhen(work, 'session-thumbnail.json', (r) => r?.photos?.[11]?.padColor !== undefined);
      assert(JSON.stringify(padsKept.photos.slice(10).map((p) => p.padColor)) === JSON.stringify(want), 'kept: ' + JSON.stringify(padsKept.photos.slice(10).map((p) => p.padColor)));
      // The shown photo's swatch is its own backdrop, not the workspace's white.
      const swatch = await thumb.getByRole('button', { name: '여백색' }).evaluate((b) => getComputedStyle(b).backgroundColor);
      assert(swatch === `rgb(${TINTED[1].backdrop.join(', ')})`, 'swatch ' + swatch);
      await page.screenshot({ path: path.join(artifacts, 'auto-framing-tinted.png') });

      await thumb.getByRole('button', { name: '전체 내보내기' }).click();
      await thumb.getByText(/완료: 24\/24/).waitFor({ timeout: WAIT * 4 });
      for (const [i, p] of TINTED.entries()) {
        const stem = path.basename(tinted[i], '.png');
        for (const [name, ow, oh] of [['쿠팡+스마트스토어', 1000, 1000], ['자사몰', 800, 1000]]) {
          const out = readPng(readFileSync(path.join(tintedOut, `${name}_${ow}x${oh}_${stem}.png`)));
          // Left of the product, beside its middle row: outside the photo, so pad.
          const padded = out.rgba(6, Math.round(oh / 2)).slice(0, 3);
          const corner = out.rgba(ow - 4, 4).slice(0, 3);
          const what = `${stem} ${name}: pad ${padded}, backdrop ${corner}`;
          assert(padded.every((c, k) => Math.abs(c - p.backdrop[k]) <= 2), what);
          assert(corner.every((c, k) => Math.abs(c - p.backdrop[k]) <= 2), what);
        }
      }

      // The second framing undone: that photo loses its own colour, the first keeps its own.
      await page.mouse.click(5, 5);
      await page.keyboard.press('Control+z');
      const undone = await keptRecordWhen(work, 'session-thumbnail.json', (r) => r?.photos?.[11] && r.photos[11].padColor === undefined);
      assert(undone.photos[10].padColor === want[0], 'after Ctrl+Z: ' + JSON.stringify(undone.photos.slice(10).map((p) => p.padColor)));
      assert(pageErrors.length === 0, pageErrors.join('\n'));
    });
  } finally {
    await context?.close().catch(() => {});
    server?.kill();
    rmSync(work, { recursive: true, force: true });
  }
}
