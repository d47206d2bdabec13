import { describe, expect, it } from 'vitest';
import { DROP_STATUS_EVENT, followBrowserDrops, httpDropStore, type DropStore } from './browserDrops';
import { LOST_CONNECTION } from './core';
import { droppedFiles } from './droppedFiles';

/** A drag event as the browser makes it: its data carries files, or only text. */
function dragEvent(type: string, files: File[] | null) {
  const e = new Event(type, { cancelable: true });
  Object.defineProperty(e, 'dataTransfer', {
    value: { types: files ? ['Files'] : ['text/plain'], files: files ?? [], dropEffect: 'none' },
  });
  return e;
}

const file = (name: string, size = 3) => new File(['x'.repeat(size)], name);
const settle = () => new Promise((r) => setTimeout(r, 0));

/** A core double: answers each stored file with its path, after a delay that reverses their order. */
function fakeStore(refuse: { plan?: string; file?: string } = {}) {
  const calls: string[] = [];
  const store: DropStore = {
    async plan(files) {
      calls.push('plan ' + files.length);
      if (refuse.plan) throw new Error(refuse.plan);
    },
    async store(f) {
      calls.push('store ' + f.name);
      await new Promise((r) => setTimeout(r, 30 - f.name.length));
      if (f.name === refuse.file) throw new Error('파일을 끝까지 받지 못했습니다: ' + f.name);
      return '/drops/' + f.name;
    },
    release: async (p) => void calls.push('release ' + p),
  };
  return { store, calls };
}

function follow(store: DropStore) {
  const target = new EventTarget();
  const events: { name: string; payload: unknown }[] = [];
  const copies = droppedFiles(() => {});
  const stop = followBrowserDrops(target, store, copies, (name, payload) => events.push({ name, payload }));
  const send = (e: Event) => {
    target.dispatchEvent(e);
    return e.defaultPrevented;
  };
  return { send, events, copies, stop };
}

describe('drops in the browser host', () => {
  it('sends the pictures of a drop to the core and hands on their paths in the order dropped', async () => {
    const core = fakeStore();
    const page = follow(core.store);
    expect(page.send(dragEvent('dragenter', [file('a.jpg')]))).toBe(true);
    expect(page.send(dragEvent('dragover', [file('a.jpg')]))).toBe(true);
    expect(page.send(dragEvent('drop', [file('a.jpg'), file('notes.txt'), file('long-name.GIF'), file('c.png')]))).toBe(true);
    await new Promise((r) => setTimeout(r, 80));

    expect(core.calls.slice(0, 1)).toEqual(['plan 3']);
    const drops = page.events.filter((e) => e.name === 'drag-drop').map((e) => e.payload);
    expect(drops).toEqual([
      { type: 'enter', paths: [] },
      { type: 'leave', paths: [] },
      { type: 'drop', paths: ['/drops/a.jpg', '/drops/long-name.GIF', '/drops/c.png'] },
    ]);
    const statuses = page.events.filter((e) => e.name === DROP_STATUS_EVENT).map((e) => e.payload);
    expect(statuses[0]).toEqual({ receiving: { done: 0, total: 3 }, error: null });
    expect(statuses.at(-2)).toEqual({ receiving: { done: 3, total: 3 }, error: null });
    expect(statuses.at(-1)).toEqual({ receiving: null, error: null });
    expect(page.copies.isCopy('/drops/c.png')).toBe(true);
  });

  it('says why a batch was refused and sends none of it', async () => {
    const core = fakeStore({ plan: '한 번에 넣을 수 있는 파일은 2000개까지입니다(2001개를 놓았습니다). 나누어 넣어 주세요.' });
    const page = follow(core.store);
    page.send(dragEvent('drop', [file('a.jpg')]));
    await settle();
    expect(core.calls).toEqual(['plan 1']);
    expect(page.events.at(-1)).toEqual({
      name: DROP_STATUS_EVENT,
      payload: { receiving: null, error: '한 번에 넣을 수 있는 파일은 2000개까지입니다(2001개를 놓았습니다). 나누어 넣어 주세요.' },
    });
    expect(page.events.some((e) => (e.payload as { type?: string }).type === 'drop')).toBe(false);
  });

  it('hands on the files that arrived when one did not, and says why', async () => {
    const page = follow(fakeStore({ file: 'b.jpg' }).store);
    page.send(dragEvent('drop', [file('a.jpg'), file('b.jpg'), file('c.jpg')]));
    await new Promise((r) => setTimeout(r, 80));
    expect(page.events.at(-2)?.payload).toEqual({ receiving: null, error: '파일을 끝까지 받지 못했습니다: b.jpg' });
    expect(page.events.at(-1)?.payload).toEqual({ type: 'drop', paths: ['/drops/a.jpg', '/drops/c.jpg'] });
  });

  it('leaves drags of text alone, and ends hovering only when the drag leaves the window', () => {
    const page = follow(fakeStore().store);
    expect(page.send(dragEvent('dragover', null))).toBe(false);
    expect(page.send(dragEvent('drop', null))).toBe(false);
    page.send(dragEvent('dragenter', [file('a.jpg')]));
    page.send(dragEvent('dragenter', [file('a.jpg')])); // into a child
    page.send(dragEvent('dragleave', [file('a.jpg')])); // out of the child
    expect(page.events.map((e) => (e.payload as { type: string }).type)).toEqual(['enter']);
    page.send(dragEvent('dragleave', [file('a.jpg')]));
    expect(page.events.map((e) => (e.payload as { type: string }).type)).toEqual(['enter', 'leave']);
    page.stop();
    expect(page.send(dragEvent('dragenter', [file('a.jpg')]))).toBe(false);
  });
});

describe('the drop route', () => {
  function fakeFetch(answer: () => Response) {
    const sent: { url: string; init: RequestInit }[] = [];
    const fetchFn = (async (url: string, init: RequestInit) => {
      sent.push({ url, init });
      return answer();
    }) as unknown as typeof fetch;
    return { fetchFn, sent };
  }
  const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

  it('sends the name in the address, the bytes as the body and the token as a header', async () => {
    const f = fakeFetch(() => json({ ok: true, value: '/drops/사진 1.jpg' }));
    const store = httpDropStore(f.fetchFn, { 'X-Quillo-Token': 't' });
    const photo = file('사진 1.jpg');
    expect(await store.store(photo)).toBe('/drops/사진 1.jpg');
    await store.plan([file('a.jpg', 5), file('b.jpg', 9)]);
    await store.release('/drops/a&b.jpg');
    expect(f.sent.map((s) => s.url)).toEqual([
      '/api/drop?name=%EC%82%AC%EC%A7%84%201.jpg',
      '/api/drop/plan?count=2&largest=9&total=14',
      '/api/drop/release?path=%2Fdrops%2Fa%26b.jpg',
    ]);
    expect(f.sent[0].init).toMatchObject({ method: 'POST', headers: { 'X-Quillo-Token': 't' }, credentials: 'omit', body: photo });
  });

  it.each([
    ['the core refuses with a text', () => json({ ok: false, error: '사진 파일만 넣을 수 있습니다: a.txt' }, 415), '사진 파일만 넣을 수 있습니다: a.txt'],
    ['the server refuses without one', () => new Response('forbidden', { status: 403 }), LOST_CONNECTION + 'HTTP 403'],
  ])('fails with the text to show when %s', async (_why, answer, text) => {
    const store = httpDropStore(fakeFetch(answer).fetchFn, {});
    await expect(store.store(file('a.jpg'))).rejects.toThrow(text);
  });
});
