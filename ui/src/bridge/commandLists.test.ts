// The command names live in three places: the core's command table, the hosts' shell
// operations, and the page's wrappers. They must agree, and the page must reach the core
// only through its wrappers, so that a renamed or added command is changed in one place
// on each side and never missed in a file that calls it by its raw name.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../../..');
const pageSource = path.resolve(here, '..');

const names = (file: string, pattern: RegExp) => [...readFileSync(file, 'utf8').matchAll(pattern)].map((m) => m[1]).sort();

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) return sourceFiles(p);
    return /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) ? [p] : [];
  });
}

describe('command names', () => {
  const core = names(path.join(repo, 'src/core/bridge/command_table.cpp'), /Command\{"([^"]+)"/g);
  const shell = names(path.join(repo, 'src/host/shell_ops.cpp'), /ShellOperation\{"([^"]+)"/g);
  const page = [...new Set(names(path.join(pageSource, 'bridge/index.ts'), /invoke(?:<[^>]*>)?\('([^']+)'/g))];

  it('are read from each list', () => {
    expect(core).toContain('export_thumbnails');
    expect(shell).toContain('shell:store');
    expect(page).toContain('gif_build');
  });

  it('the page calls are exactly the commands and operations the core and the hosts answer', () => {
    expect(page).toEqual([...new Set([...core, ...shell])].sort());
  });

  it('the page reaches the core only through the wrappers of its bridge', () => {
    const callers = sourceFiles(pageSource).filter(
      (file) => !file.startsWith(path.join(pageSource, 'bridge') + path.sep) && /\binvoke\s*(<[^>]*>)?\s*\(/.test(readFileSync(file, 'utf8')),
    );
    expect(callers.map((file) => path.relative(pageSource, file))).toEqual([]);
  });
});
