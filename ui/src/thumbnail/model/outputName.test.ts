import { describe, expect, it } from 'vitest';
import { loadCases } from '../../testing/cases';
import { buildOutputName } from './outputName';
import { sampleExtension, type PhotoEntry } from './photoEntry';
import type { AnimSave } from './settings';

interface Case {
  why: string;
  channel: { name: string; width: number; height: number; format: string };
  file: string;
  naming: string;
  animated: boolean;
  animFormat: AnimSave;
  expect: string[];
}

describe('buildOutputName', () => {
  it.each(loadCases<{ cases: Case[] }>('output_name').cases)('$why', (c) => {
    const photo = { animated: c.animated } as PhotoEntry;
    const name = buildOutputName(c.channel, c.file, c.naming, sampleExtension(photo, c.animFormat));
    expect(name.split('\\')).toEqual(c.expect);
  });

  it('writes the channel name as it is, leaving reserved characters to the core', () => {
    expect(buildOutputName({ name: 'a/b', width: 10, height: 20, format: 'png' }, 'x.jpg', 'suffix')).toBe('x_a/b.png');
  });
});
