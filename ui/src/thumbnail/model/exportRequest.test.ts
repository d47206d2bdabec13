import { describe, expect, it } from 'vitest';
import { buildExportRequest, defaultFileName, exportDialogTitle, exportItems, resultSummary } from './exportRequest';
import type { PhotoEntry } from './photoEntry';
import { DEFAULT_CHANNELS, type ChannelPreset } from './presets';

const photo = (path: string, extra: Partial<PhotoEntry> = {}): PhotoEntry => ({
  path,
  name: path.split('/').pop()!,
  width: 4000,
  height: 3000,
  fileSize: 1,
  animated: false,
  frameCount: 1,
  crops: {},
  ...extra,
});
const channels: ChannelPreset[] = [
  ...DEFAULT_CHANNELS,
  { id: 'x', name: '꺼짐', width: 300, height: 100, format: 'jpg', quality: 80, enabled: false },
];
const options = { outDir: '/out', naming: 'folder', padColor: '#000000', animSave: 'webp' } as const;

describe('the export request', () => {
  it('sends each photo path with its whole crop map, a curve table only when not the identity, zooms only when present', () => {
    const crops = { '1:1': { x: 1, y: 2, w: 3, h: 3 }, '3:1': { x: 0, y: 0, w: 30, h: 10 } };
    const zooms = [{ src: { x: 0, y: 0, w: 10, h: 10 }, dest: { x: 5, y: 5, w: 20, h: 20 } }];
    const items = [
      photo('/p/a.jpg', { crops, zooms, curve: [{ x: 0, y: 0 }, { x: 128, y: 200 }, { x: 255, y: 255 }] }),
      photo('/p/b.gif', { animated: true, stillPath: '/cache/frame_0000.png', curve: [{ x: 0, y: 0 }, { x: 255, y: 255 }] }),
    ];
    const req = buildExportRequest(items, channels.filter((c) => c.enabled), options);
    expect(req.items[0].crops).toEqual(crops);
    expect(req.items[0].zooms).toEqual(zooms);
    expect(req.items[0].curve).toHaveLength(256);
    expect(req.items[0].curve![128]).toBe(200);
    expect(req.items[1]).toEqual({ path: '/p/b.gif', crops: {} });
    expect(req.channels).toEqual([
      { name: '쿠팡+스마트스토어', width: 1000, height: 1000, format: 'png', quality: 100 },
      { name: '자사몰', width: 800, height: 1000, format: 'png', quality: 100 },
    ]);
    expect(req).toMatchObject({ outDir: '/out', naming: 'folder', padColor: '#000000', animFormat: 'webp' });
  });

  it('sends a photo\'s own pad colour with it, and the workspace\'s for the rest', () => {
    const req = buildExportRequest([photo('/p/a.jpg', { padColor: '#e0d8c8' }), photo('/p/b.jpg')], DEFAULT_CHANNELS, options);
    expect(req.items[0].padColor).toBe('#e0d8c8');
    expect('padColor' in req.items[1]).toBe(false);
    expect(req.padColor).toBe('#000000');
  });

  it('sends a channel\'s ceiling only when it has one', () => {
    const capped = { ...DEFAULT_CHANNELS[0], format: 'jpg' as const, quality: 90, maxBytes: 150_000 };
    const req = buildExportRequest([photo('/p/a.jpg')], [capped, DEFAULT_CHANNELS[1]], options);
    expect(req.channels).toEqual([
      { name: '쿠팡+스마트스토어', width: 1000, height: 1000, format: 'jpg', quality: 90, maxBytes: 150_000 },
      { name: '자사몰', width: 800, height: 1000, format: 'png', quality: 100 },
    ]);
  });

  it('exports the selected photo alone, or every readable photo in order', () => {
    const list = [photo('/p/1.jpg'), photo('/p/bad.jpg', { error: 'x' }), photo('/p/3.jpg')];
    expect(exportItems('one', list, list[2]).map((p) => p.path)).toEqual(['/p/3.jpg']);
    expect(exportItems('all', list, list[0]).map((p) => p.path)).toEqual(['/p/1.jpg', '/p/3.jpg']);
    expect(exportItems('one', list, null)).toEqual([]);
  });
});

describe('the save dialog', () => {
  it('proposes the first file name without the channel folder, with the animated extension', () => {
    const enabled = channels.filter((c) => c.enabled);
    expect(defaultFileName([photo('/p/a.photo.jpg')], enabled, 'folder', 'gif')).toBe('a.photo_1000x1000.png');
    expect(defaultFileName([photo('/p/m.gif', { animated: true })], enabled, 'prefix', 'webp')).toBe('쿠팡+스마트스토어_1000x1000_m.webp');
    expect(defaultFileName([photo('/p/m.gif', { animated: true })], enabled, 'suffix', 'still')).toBe('m_쿠팡+스마트스토어.png');
    expect(defaultFileName([], enabled, 'prefix', 'gif')).toBeNull();
  });

  it('counts the files in its title above one', () => {
    expect(exportDialogTitle(10)).toBe('저장 위치 고르기: 파일 10개가 이 폴더에 저장됩니다');
    expect(exportDialogTitle(1)).toBe('저장 위치 고르기');
  });

  it('sums up the result with the failure count only when something failed', () => {
    const failed = Array.from({ length: 7 }, (_, i) => ({ path: '/p' + i, channel: 'c', error: 'e' }));
    expect(resultSummary({ ok: 3, total: 10, failed })).toBe('완료: 3/10장 저장 (실패 7건)');
    expect(resultSummary({ ok: 4, total: 4, failed: [] })).toBe('완료: 4/4장 저장');
  });

  it('says when the seller stopped the export, with what was saved by then', () => {
    expect(resultSummary({ ok: 120, total: 900, failed: [], cancelled: true })).toBe('취소됨: 120/900장 저장');
    expect(resultSummary({ ok: 3, total: 9, failed: [{}], cancelled: true })).toBe('취소됨: 3/9장 저장 (실패 1건)');
  });
});
