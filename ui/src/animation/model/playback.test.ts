import { describe, expect, it } from 'vitest';
import { PUBLISH_MS, startPlayback, type PlaybackDeps } from './playback';

interface Scene {
  id: string;
}

/**
 * A clock whose timers fire `late` ms after they are due, and pictures that load at once
 * except those given a load time. Records every draw and every scene the page heard of.
 */
function player(count: number, delay: number, { late = 0, loading = {} as Record<string, number> } = {}) {
  let t = 0;
  let timers: { at: number; run: () => void; live: boolean }[] = [];
  const schedule = (ms: number, run: () => void) => {
    const timer = { at: t + ms, run, live: true };
    timers.push(timer);
    return () => void (timer.live = false);
  };
  const state = {
    kept: Array.from({ length: count }, (_, i) => ({ id: `s${i}` })) as Scene[],
    times: Array.from({ length: count }, () => delay),
  };
  const draws: { id: string; at: number }[] = [];
  const heard: { id: string; at: number }[] = [];
  const ahead: string[][] = [];
  const loaded = new Set<string>();
  const deps: PlaybackDeps<Scene> = {
    now: () => t,
    after: (ms, then) => schedule(ms + late, then),
    scenes: () => state,
    fetchAhead: (scenes) => ahead.push(scenes.map((s) => s.id)),
    whenReady: (scene, then) => {
      const ms = loading[scene.id];
      if (ms === undefined || loaded.has(scene.id)) {
        then('picture of ' + scene.id);
        return () => {};
      }
      return schedule(ms, () => {
        loaded.add(scene.id);
        then('picture of ' + scene.id);
      });
    },
    draw: (scene, picture) => {
      expect(picture).toBe('picture of ' + scene.id);
      draws.push({ id: scene.id, at: t });
    },
    publish: (id) => heard.push({ id, at: t }),
  };
  const runUntil = (end: number) => {
    for (;;) {
      timers = timers.filter((x) => x.live);
      const first = timers.reduce<(typeof timers)[number] | null>((a, b) => (a && a.at <= b.at ? a : b), null);
      if (!first || first.at > end) break;
      t = first.at;
      first.live = false;
      first.run();
    }
    t = end;
  };
  return { state, draws, heard, ahead, runUntil, start: (from = 's0') => startPlayback(from, deps) };
}

const gaps = (draws: { at: number }[]) => draws.slice(1).map((d, i) => d.at - draws[i].at);

describe('playback on the file clock', () => {
  it.each([
    [50, 8],
    [20, 15],
    [20, 0],
  ])('at %i ms per scene with timers %i ms late: every scene, in order, at the set pace', (delay, late) => {
    const p = player(400, delay, { late });
    p.start();
    p.runUntil(100 * delay + late);
    expect(p.draws.map((d) => d.id)).toEqual(Array.from({ length: 100 }, (_, i) => `s${i + 1}`));
    // Scene k is shown k delays after the start, however late each timer was.
    p.draws.forEach((d, k) => expect(d.at).toBe((k + 1) * delay + late));
    const mean = gaps(p.draws).reduce((a, b) => a + b, 0) / (p.draws.length - 1);
    expect(mean).toBe(delay);
  });

  it('holds the clock for a picture not loaded in time, and skips no scene', () => {
    const p = player(10, 50, { loading: { s3: 200 } });
    p.start();
    p.runUntil(600);
    expect(p.draws.map((d) => d.id).slice(0, 7)).toEqual(['s1', 's2', 's3', 's4', 's5', 's6', 's7']);
    // s3 was due at 150 and loaded 200 later; the scenes after it keep their pace from then.
    expect(p.draws.slice(0, 5).map((d) => d.at)).toEqual([50, 100, 350, 400, 450]);
  });

  it('tells the page of the scene on show now and then, and exactly when it stops', () => {
    const p = player(1000, 20);
    const stop = p.start();
    p.runUntil(2000);
    const drawnAt = new Map(p.draws.map((d) => [d.id, d.at]));
    expect(p.heard.length).toBeGreaterThan(10);
    expect(p.heard.length).toBeLessThanOrEqual(2000 / PUBLISH_MS);
    for (const h of p.heard) expect(drawnAt.get(h.id)).toBe(h.at);
    expect(gaps(p.heard).every((g) => g >= PUBLISH_MS)).toBe(true);
    expect(stop()).toBe(p.draws.at(-1)!.id);
    const drawn = p.draws.length;
    p.runUntil(4000);
    expect(p.draws.length).toBe(drawn);
  });

  it('stops while a late picture loads: the scene before it stays on show and nothing is drawn later', () => {
    const p = player(10, 50, { loading: { s2: 500 } });
    const stop = p.start();
    p.runUntil(300);
    expect(stop()).toBe('s1');
    p.runUntil(2000);
    expect(p.draws.map((d) => d.id)).toEqual(['s1']);
  });

  it('follows the scenes as they change while it plays, and wraps from the last to the first', () => {
    const p = player(5, 100);
    p.start('s3');
    p.runUntil(200);
    expect(p.draws.map((d) => d.id)).toEqual(['s4', 's0']);
    // The scene on show and the one due next are left out, and the others slowed down.
    p.state.kept = p.state.kept.filter((s) => s.id !== 's0' && s.id !== 's1');
    p.state.times = [300, 300, 300];
    p.runUntil(1000);
    // s0's time was set while it was kept; the first kept scene follows it.
    expect(p.draws.map((d) => d.id)).toEqual(['s4', 's0', 's2', 's3', 's4']);
    expect(gaps(p.draws)).toEqual([100, 100, 300, 300]);
  });

  it('fetches ahead the scenes due within the next second', () => {
    const p = player(100, 50);
    p.start('s98');
    expect(p.ahead[0]).toEqual(['s99', ...Array.from({ length: 19 }, (_, i) => `s${i}`)]);
  });

  it('plays nothing with fewer than two scenes', () => {
    const p = player(1, 50);
    const stop = p.start();
    p.runUntil(1000);
    expect(p.draws).toEqual([]);
    expect(stop()).toBe('s0');
  });
});
