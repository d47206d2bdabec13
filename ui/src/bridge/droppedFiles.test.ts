import { describe, expect, it } from 'vitest';
import { droppedFiles } from './droppedFiles';

describe('copies of dropped files', () => {
  const setUp = (...copies: string[]) => {
    const released: string[] = [];
    const files = droppedFiles((p) => released.push(p));
    copies.forEach((p) => files.add(p));
    return { files, released };
  };

  it('releases a copy once no holder lists it, and never a path of the seller', () => {
    const { files, released } = setUp('/d/a.jpg', '/d/b.jpg');
    files.hold('thumbnail', () => ['/d/a.jpg', '/d/b.jpg', '/photos/c.jpg']);
    files.hold('animation', () => ['/d/a.jpg']);
    files.hold('thumbnail', () => ['/d/b.jpg']);
    expect(released).toEqual([]);
    files.hold('animation', () => []);
    expect(released).toEqual(['/d/a.jpg']);
    files.hold('thumbnail', () => []);
    expect(released).toEqual(['/d/a.jpg', '/d/b.jpg']);
    expect(files.isCopy('/d/a.jpg')).toBe(false);
    expect(files.isCopy('/photos/c.jpg')).toBe(false);
  });

  it('keeps a copy just received that no workspace lists yet', () => {
    const { files, released } = setUp('/d/old.jpg');
    files.hold('thumbnail', () => ['/d/old.jpg']);
    files.add('/d/new.jpg');
    files.hold('thumbnail', () => []);
    files.hold('animation', () => []);
    expect(released).toEqual(['/d/old.jpg']);
    expect(files.isCopy('/d/new.jpg')).toBe(true);
  });

  it('takes a copy dropped again after its release as new', () => {
    const { files, released } = setUp('/d/a.jpg');
    files.hold('thumbnail', () => ['/d/a.jpg']);
    files.hold('thumbnail', () => []);
    files.add('/d/a.jpg');
    files.hold('thumbnail', () => ['/d/a.jpg']);
    files.hold('thumbnail', () => []);
    expect(released).toEqual(['/d/a.jpg', '/d/a.jpg']);
  });
});
