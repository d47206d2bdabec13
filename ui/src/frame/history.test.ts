import { describe, expect, it } from 'vitest';
import { emptyHistory, HISTORY_LIMIT, record, redo, undo, type History } from './history';
import { sameValue } from './sameValue';

describe('undo history', () => {
  // Each edit changes the state from i to i + 1 at the given time.
  const steps = (edits: [string, number, number?][]) => {
    let h = emptyHistory<number>();
    edits.forEach(([tag, at, windowMs], i) => (h = record(h, i, tag, at, windowMs)));
    return h.past;
  };

  it.each([
    ['three quick size edits make one step', [['size', 0], ['size', 300], ['size', 900]], [0]],
    ['a pause of 700 ms starts a new step', [['size', 0], ['size', 700]], [0, 1]],
    ['an edit under another tag in between starts a new step', [['zoom:s1', 0], ['', 100], ['zoom:s1', 200]], [0, 1, 2]],
    ['untagged edits never merge', [['', 0], ['', 10]], [0, 1]],
    ['zoom steps on two scenes do not merge', [['zoom:s1', 0], ['zoom:s2', 10]], [0, 1]],
    ['a gesture stays one step however slow', [['gesture:1', 0, Infinity], ['gesture:1', 60_000, Infinity]], [0]],
    ['another edit inside a gesture splits it', [['gesture:1', 0, Infinity], ['title', 10], ['gesture:1', 20, Infinity]], [0, 1, 2]],
  ] as [string, [string, number, number?][], number[]][])('%s', (_, edits, expected) => {
    expect(steps(edits)).toEqual(expected);
  });

  it('undo and redo walk the same states back and forth, and a new edit forgets the redo', () => {
    let h: History<string> = emptyHistory();
    let state = 'a';
    const edit = (next: string) => {
      h = record(h, state, '', 0);
      state = next;
    };
    const go = (step: typeof undo) => {
      const done = step(h, state);
      if (!done) return false;
      h = done.history;
      state = done.state;
      return true;
    };
    edit('b');
    edit('c');
    expect([go(undo), state, go(undo), state, go(undo), state]).toEqual([true, 'b', true, 'a', false, 'a']);
    expect([go(redo), state, go(redo), state, go(redo), state]).toEqual([true, 'b', true, 'c', false, 'c']);
    go(undo);
    edit('d');
    expect([go(redo), state]).toEqual([false, 'd']);
    expect([go(undo), state, go(undo), state]).toEqual([true, 'b', true, 'a']);
  });

  it('keeps the newest 100 states and an undo ends the merge', () => {
    let h = emptyHistory<number>();
    for (let i = 0; i < HISTORY_LIMIT + 5; i++) h = record(h, i, '', i);
    expect(h.past).toHaveLength(HISTORY_LIMIT);
    expect(h.past[0]).toBe(5);
    h = record(emptyHistory<number>(), 7, 'size', 0);
    const back = undo(h, 8)!;
    expect(back.state).toBe(7);
    expect(record(back.history, 7, 'size', 1).past).toEqual([7]);
  });
});

describe('sameValue', () => {
  it.each([
    [{ a: 1, b: [1, 2] }, { b: [1, 2], a: 1 }, true],
    [{ a: 1 }, { a: 1, b: undefined }, false],
    [[1, 2], [2, 1], false],
    [new Map([['s1', 100]]), new Map([['s1', 100]]), true],
    [new Map([['s1', 100]]), new Map([['s1', 110]]), false],
    [new Set(['a', 'b']), new Set(['b', 'a']), true],
    [new Set(['a']), new Set(['a', 'b']), false],
    [{ size: { width: 0, height: 0 } }, { size: { width: 0, height: 1 } }, false],
    [[], {}, false],
    [null, {}, false],
    [Number.NaN, Number.NaN, true],
  ])('%j and %j: %s', (a, b, same) => {
    expect(sameValue(a, b)).toBe(same);
  });
});
