import { describe, expect, it, vi } from 'vitest';
import {
  BAD_CHANNELS,
  DEFAULT_CHANNELS,
  PRESETS_KEY,
  channelForm,
  channelFromForm,
  channelSpecText,
  digitsOnly,
  isChannelFormValid,
  loadChannelPresets,
  newChannelForm,
  newChannelId,
  saveChannelPresets,
  type ChannelForm,
} from './presets';

function storeWith(text: string | null): Storage {
  const s = new Map<string, string>();
  if (text !== null) s.set(PRESETS_KEY, text);
  return {
    getItem: (k: string) => s.get(k) ?? null,
    setItem: (k: string, v: string) => void s.set(k, v),
  } as Storage;
}

const failing = {
  getItem: () => {
    throw new Error('denied');
  },
  setItem: () => {
    throw new Error('full');
  },
} as unknown as Storage;

describe('loadChannelPresets', () => {
  it.each([
    ['nothing stored', null],
    ['an empty array', '[]'],
    ['null', 'null'],
    ['an object', '{"id":"x"}'],
  ])('%s gives the defaults', (_, text) => {
    expect(loadChannelPresets(storeWith(text))).toEqual(DEFAULT_CHANNELS);
  });

  it('unparsable text gives the defaults and is reported', () => {
    const bad = vi.fn();
    expect(loadChannelPresets(storeWith('[{"id":'), bad)).toEqual(DEFAULT_CHANNELS);
    expect(bad).toHaveBeenCalledWith(BAD_CHANNELS);
  });

  it('a failing storage gives the defaults', () => {
    expect(loadChannelPresets(failing)).toEqual(DEFAULT_CHANNELS);
  });

  it('a stored list of good entries comes back as stored, and nothing is reported', () => {
    const list = [{ id: 'a', name: 'x', width: 10, height: 20, format: 'jpg', quality: 80, enabled: false }, { ...DEFAULT_CHANNELS[1] }];
    const bad = vi.fn();
    expect(loadChannelPresets(storeWith(JSON.stringify(list)), bad)).toEqual(list);
    expect(bad).not.toHaveBeenCalled();
  });

  const store = { id: 'ch-store', name: '스토어', width: 600, height: 600, format: 'jpg', quality: 85, enabled: true };
  it.each([
    ['null', null],
    ['{}', {}],
    ['a number', 7],
    ['no id', { ...store, id: undefined }],
    ['a width of 2^31', { ...store, id: 'w', width: 2 ** 31 }],
    ['a fractional height', { ...store, id: 'h', height: 600.5 }],
    ['an unknown format', { ...store, id: 'f', format: 'bmp' }],
    ['a repeated id', { ...store, name: '둘째' }],
  ])('an entry that is %s is left out, the rest kept, and the list reported once', (_, entry) => {
    const bad = vi.fn();
    expect(loadChannelPresets(storeWith(JSON.stringify([store, entry])), bad)).toEqual([store]);
    expect(bad).toHaveBeenCalledTimes(1);
    expect(bad).toHaveBeenCalledWith(BAD_CHANNELS);
  });

  it('a list with no usable entry gives the defaults and is reported', () => {
    const bad = vi.fn();
    expect(loadChannelPresets(storeWith('[null, {}]'), bad)).toEqual(DEFAULT_CHANNELS);
    expect(bad).toHaveBeenCalledWith(BAD_CHANNELS);
  });

  it('an out-of-range quality reads as 100 and a missing enabled flag as on, without a report', () => {
    const bad = vi.fn();
    const { enabled: _, ...noFlag } = { ...store, quality: 0 };
    expect(loadChannelPresets(storeWith(JSON.stringify([noFlag])), bad)).toEqual([{ ...store, quality: 100 }]);
    expect(bad).not.toHaveBeenCalled();
  });

  it('a stored ceiling is kept; a list stored before ceilings loads unchanged', () => {
    const list = [
      { id: 'a', name: 'x', width: 10, height: 20, format: 'jpg', quality: 80, enabled: true, maxBytes: 2_000_000 },
      { id: 'b', name: 'y', width: 10, height: 20, format: 'png', quality: 100, enabled: true },
    ];
    const bad = vi.fn();
    expect(loadChannelPresets(storeWith(JSON.stringify(list)), bad)).toEqual(list);
    // No ceiling and 0 both mean none.
    expect(loadChannelPresets(storeWith(JSON.stringify([{ ...list[1], maxBytes: 0 }, { ...list[1], id: 'c', maxBytes: null }])), bad)).toEqual([
      list[1],
      { ...list[1], id: 'c' },
    ]);
    expect(bad).not.toHaveBeenCalled();
  });

  it.each([
    ['negative', -1],
    ['fractional', 1.5],
    ['huge', 1e13],
    ['text', '2MB'],
  ])('a %s stored ceiling is reported with its place and the channel kept without it', (_, maxBytes) => {
    const good = { id: 'a', name: 'x', width: 10, height: 20, format: 'jpg', quality: 80, enabled: true };
    const bad = vi.fn();
    expect(loadChannelPresets(storeWith(JSON.stringify([good, { ...good, id: 'b', maxBytes }])), bad)).toEqual([good, { ...good, id: 'b' }]);
    expect(bad).toHaveBeenCalledWith(`${BAD_CHANNELS} [1].maxBytes`);
  });

  it('the defaults are fresh copies', () => {
    const a = loadChannelPresets(storeWith(null));
    a[0].name = 'changed';
    expect(loadChannelPresets(storeWith(null))[0].name).toBe('쿠팡+스마트스토어');
  });
});

describe('saveChannelPresets', () => {
  it('writes the seven fields as JSON and reads back', () => {
    const s = storeWith(null);
    saveChannelPresets([...DEFAULT_CHANNELS], s);
    expect(JSON.parse(s.getItem(PRESETS_KEY)!)).toEqual(DEFAULT_CHANNELS);
    expect(Object.keys(JSON.parse(s.getItem(PRESETS_KEY)!)[0])).toEqual(['id', 'name', 'width', 'height', 'format', 'quality', 'enabled']);
  });

  it('ignores a failing write', () => {
    expect(() => saveChannelPresets([...DEFAULT_CHANNELS], failing)).not.toThrow();
  });
});

describe('newChannelId', () => {
  it('is "ch-" and 8 base-36 characters of a random number', () => {
    const spy = vi.spyOn(Math, 'random').mockReturnValue(0.123456789);
    expect(newChannelId()).toBe('ch-' + (0.123456789).toString(36).slice(2, 10));
    spy.mockRestore();
    expect(newChannelId()).toMatch(/^ch-[0-9a-z]{1,8}$/);
  });
});

describe('digitsOnly', () => {
  it.each([
    ['0050', '50'],
    ['12a3', '123'],
    ['-5', '5'],
    ['007', '7'],
    ['0', '0'],
    ['000', '0'],
    ['1.5', '15'],
    ['', ''],
  ])('%s → %s', (typed, kept) => {
    expect(digitsOnly(typed)).toBe(kept);
  });
});

describe('channel form', () => {
  const form = (patch: Partial<ChannelForm>): ChannelForm => ({ ...newChannelForm(), name: '채널', width: '1000', height: '1000', ...patch });

  it.each([
    [{}, true],
    [{ width: '49' }, false],
    [{ width: '50' }, true],
    [{ height: '5000' }, true],
    [{ height: '5001' }, false],
    [{ width: '' }, false],
    [{ name: '   ' }, false],
    [{ format: 'jpg' as const, quality: '' }, false],
    [{ format: 'jpg' as const, quality: '0' }, false],
    [{ format: 'jpg' as const, quality: '101' }, false],
    [{ format: 'jpg' as const, quality: '1' }, true],
    [{ format: 'jpg' as const, quality: '100' }, true],
    [{ format: 'png' as const, quality: '' }, true],
    [{ ceiling: '2MB' as const }, true],
    [{ ceiling: 'custom' as const, ceilingKb: '' }, false],
    [{ ceiling: 'custom' as const, ceilingKb: '0' }, false],
    [{ ceiling: 'custom' as const, ceilingKb: '150' }, true],
  ])('%o valid: %s', (patch, valid) => {
    expect(isChannelFormValid(form(patch))).toBe(valid);
  });

  it('a new form starts empty with png, quality 100, enabled and a fresh id', () => {
    const f = newChannelForm();
    expect(f).toMatchObject({ name: '', width: '', height: '', format: 'png', quality: '100', enabled: true });
    expect(f.id).toMatch(/^ch-/);
  });

  it('confirming trims the name, reads the numbers and makes an empty png quality 100', () => {
    expect(channelFromForm(form({ id: 'x', name: '  몰 ', width: '800', height: '1000', quality: '' }))).toEqual({
      id: 'x', name: '몰', width: 800, height: 1000, format: 'png', quality: 100, enabled: true,
    });
    expect(channelFromForm(form({ format: 'jpg', quality: '90' })).quality).toBe(90);
  });

  it('a png channel never carries a quality the core cannot read as one byte', () => {
    expect(channelFromForm(form({ format: 'png', quality: '300' })).quality).toBe(100);
  });

  it('editing carries id and enabled unchanged', () => {
    const c = { id: 'own', name: 'a', width: 800, height: 1000, format: 'jpg' as const, quality: 90, enabled: false };
    expect(channelFromForm(channelForm(c))).toEqual(c);
  });

  it('a ceiling goes round the form unchanged; none leaves no field', () => {
    for (const maxBytes of [1_000_000, 5_000_000, 150_000]) {
      const c = { id: 'own', name: 'a', width: 800, height: 1000, format: 'jpg' as const, quality: 90, enabled: true, maxBytes };
      expect(channelFromForm(channelForm(c))).toEqual(c);
    }
    expect(channelFromForm(form({ ceiling: 'custom', ceilingKb: '150' })).maxBytes).toBe(150_000);
    expect('maxBytes' in channelFromForm(form({ ceiling: 'none', ceilingKb: '150' }))).toBe(false);
  });

  it.each([
    [{ width: 1000, height: 1000, format: 'png' as const, quality: 100 }, '1000×1000, PNG'],
    [{ width: 800, height: 1000, format: 'jpg' as const, quality: 90 }, '800×1000, JPG 90'],
    [{ width: 1000, height: 1000, format: 'jpg' as const, quality: 90, maxBytes: 2_000_000 }, '1000×1000, JPG 90, 최대 2MB'],
    [{ width: 1000, height: 1000, format: 'png' as const, quality: 100, maxBytes: 150_000 }, '1000×1000, PNG, 최대 150KB'],
  ])('spec line %o', (c, text) => {
    expect(channelSpecText({ id: '', name: '', enabled: true, ...c })).toBe(text);
  });
});
