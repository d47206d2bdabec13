// Rules the core implements as well, checked against the tables both test suites read.
import { describe, expect, it } from 'vitest';
import { loadCases } from '../../testing/cases';
import { naturalSortByName } from './naturalOrder';
import { placeScene } from './placement';

interface PlacementCase {
  name: string;
  picture: [number, number];
  canvas: [number, number];
  scale?: number;
  x?: number;
  y?: number;
  expect: { width: number; height: number; left: number; top: number };
}

interface OrderCase {
  name: string;
  paths: string[];
  expect: string[];
}

describe('scene placement', () => {
  const { cases } = loadCases<{ cases: PlacementCase[] }>('scene_placement');
  it.each(cases.map((c) => [c.name, c] as const))('%s', (_, c) => {
    const placed = placeScene(
      { width: c.picture[0], height: c.picture[1] },
      { width: c.canvas[0], height: c.canvas[1] },
      { scale: c.scale ?? 1, x: c.x ?? 0, y: c.y ?? 0 },
    );
    expect(placed).toEqual(c.expect);
  });
});

describe('natural name order', () => {
  const { cases } = loadCases<{ cases: OrderCase[] }>('natural_order');
  it.each(cases.map((c) => [c.name, c] as const))('%s', (_, c) => {
    const given = c.paths.slice();
    expect(naturalSortByName(c.paths)).toEqual(c.expect);
    expect(c.paths).toEqual(given);
  });
});
