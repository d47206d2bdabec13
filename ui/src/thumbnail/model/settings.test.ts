import { describe, expect, it } from 'vitest';
import { KEEP_GIF_KEY, SETTING_KEYS, loadSettings, startingAnimSave, storeSetting } from './settings';

function memoryStorage(entries: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(entries));
  return {
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, v),
    removeItem: (k) => void map.delete(k),
    clear: () => map.clear(),
    key: (i) => [...map.keys()][i] ?? null,
    get length() {
      return map.size;
    },
  };
}

describe('the save mode of animated sources', () => {
  it.each([
    ['webp', '0', 'webp'],
    ['still', null, 'still'],
    ['gif', '0', 'gif'],
    [null, '0', 'still'],
    [null, '1', 'gif'],
    [null, null, 'gif'],
    ['WEBP', '0', 'still'],
  ] as const)('stored %s with the older setting %s starts as %s', (stored, keepGif, mode) => {
    expect(startingAnimSave(stored, keepGif)).toBe(mode);
  });
});

describe('loadSettings', () => {
  it('gives the defaults for an empty or unreadable storage', () => {
    const defaults = { outDir: '', naming: 'prefix', allowOutside: false, padColor: '#ffffff', animSave: 'gif', autoMargin: 8 };
    expect(loadSettings(memoryStorage())).toEqual(defaults);
    const throwing = { getItem: () => { throw new Error('denied'); } } as unknown as Storage;
    expect(loadSettings(throwing)).toEqual(defaults);
    expect(loadSettings(null)).toEqual(defaults);
  });

  it('reads every stored value and ignores ones out of range', () => {
    const storage = memoryStorage({
      [SETTING_KEYS.outDir]: '/out',
      [SETTING_KEYS.naming]: 'suffix',
      [SETTING_KEYS.allowOutside]: '1',
      [SETTING_KEYS.padColor]: '#1A2b3c',
      [KEEP_GIF_KEY]: '0',
      [SETTING_KEYS.autoMargin]: '0',
    });
    expect(loadSettings(storage)).toEqual({ outDir: '/out', naming: 'suffix', allowOutside: true, padColor: '#1A2b3c', animSave: 'still', autoMargin: 0 });
    expect(loadSettings(memoryStorage({ [SETTING_KEYS.naming]: 'other', [SETTING_KEYS.allowOutside]: 'true', [SETTING_KEYS.padColor]: 'red' })))
      .toMatchObject({ naming: 'prefix', allowOutside: false, padColor: '#ffffff' });
    for (const margin of ['51', '-1', '7.5', 'abc', '']) {
      expect(loadSettings(memoryStorage({ [SETTING_KEYS.autoMargin]: margin })).autoMargin).toBe(8);
    }
  });

  it('writes booleans as "1" and "0", never the older key, and survives a failing write', () => {
    const storage = memoryStorage();
    storeSetting('allowOutside', true, storage);
    storeSetting('animSave', 'webp', storage);
    expect(storage.getItem(SETTING_KEYS.allowOutside)).toBe('1');
    expect(storage.getItem(SETTING_KEYS.animSave)).toBe('webp');
    expect(storage.getItem(KEEP_GIF_KEY)).toBeNull();
    const full = { setItem: () => { throw new Error('quota'); } } as unknown as Storage;
    expect(() => storeSetting('outDir', '/x', full)).not.toThrow();
  });
});
