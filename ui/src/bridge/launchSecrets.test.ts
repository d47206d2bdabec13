import { describe, expect, it } from 'vitest';
import { SECRETS_KEY, takeLaunchSecrets } from './launchSecrets';

/** A window double: its address, a history that records replacements, and a session store. */
function fakeWindow(address: string, stored: string | null = null) {
  const url = new URL(address);
  const store = new Map<string, string>();
  if (stored !== null) store.set(SECRETS_KEY, stored);
  const replaced: string[] = [];
  const win = {
    location: url as unknown as Location,
    history: { state: null, replaceState: (_s: unknown, _t: string, to: string) => void replaced.push(to) } as unknown as History,
    sessionStorage: {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
    } as unknown as Storage,
  };
  return { win, store, replaced };
}

describe('launch secrets', () => {
  const base = 'http://127.0.0.1:4100/';
  const earlier = JSON.stringify({ token: 'old', fileKey: 'oldkey' });

  it.each([
    ['from the fragment, which then leaves the address', base + '#token=abc&key=def', null, { token: 'abc', fileKey: 'def' }, ['/']],
    ['the fragment wins over what this tab kept', base + '?x=1#token=abc&key=def', earlier, { token: 'abc', fileKey: 'def' }, ['/?x=1']],
    ['a reload without the fragment keeps what this tab kept', base, earlier, { token: 'old', fileKey: 'oldkey' }, []],
    ['half a fragment is no fragment', base + '#token=abc', earlier, { token: 'old', fileKey: 'oldkey' }, []],
    ['nothing given and nothing kept', base, null, { token: '', fileKey: '' }, []],
    ['an unreadable record counts as none', base, '{not json', { token: '', fileKey: '' }, []],
  ])('%s', (_name, address, stored, expected, replaced) => {
    const f = fakeWindow(address, stored);
    expect(takeLaunchSecrets(f.win)).toEqual(expected);
    expect(f.replaced).toEqual(replaced);
    if (replaced.length > 0) expect(JSON.parse(f.store.get(SECRETS_KEY)!)).toEqual(expected);
  });
});
