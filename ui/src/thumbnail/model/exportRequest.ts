// What one press of an export button sends to the core, and the texts the flow shows around it.
import { baseName, type ExportRequest } from '../../bridge';
import { curveTable } from './curve';
import { buildOutputName } from './outputName';
import { isReadable, sampleExtension, type PhotoEntry } from './photoEntry';
import type { ChannelPreset } from './presets';
import type { AnimSave, NamingScheme } from './settings';

export type ExportKind = 'one' | 'all';

export interface ExportOptions {
  outDir: string;
  naming: NamingScheme;
  padColor: string;
  animSave: AnimSave;
}

/** The selected photo alone, or every readable photo in list order. */
export function exportItems(kind: ExportKind, photos: readonly PhotoEntry[], selected: PhotoEntry | null): PhotoEntry[] {
  if (kind === 'one') return selected ? [selected] : [];
  return photos.filter(isReadable);
}

export function enabledChannels(channels: readonly ChannelPreset[]): ChannelPreset[] {
  return channels.filter((c) => c.enabled);
}

export function buildExportRequest(
  items: readonly PhotoEntry[],
  channels: readonly ChannelPreset[],
  options: ExportOptions,
): ExportRequest {
  return {
    items: items.map((p) => {
      // The whole crop map goes, crops of disabled groups included: the core picks by key.
      const item: ExportRequest['items'][number] = { path: p.path, crops: p.crops };
      const curve = curveTable(p.curve);
      if (curve) item.curve = curve;
      if (p.zooms && p.zooms.length > 0) item.zooms = p.zooms;
      // Only a photo's own colour: the rest take the request's, as they always did.
      if (p.padColor !== undefined) item.padColor = p.padColor;
      return item;
    }),
    channels: channels.map((c) => ({
      name: c.name,
      width: c.width,
      height: c.height,
      format: c.format,
      quality: c.quality,
      ...(c.maxBytes ? { maxBytes: c.maxBytes } : {}),
    })),
    outDir: options.outDir,
    naming: options.naming,
    padColor: options.padColor,
    animFormat: options.animSave,
  };
}

/** The save dialog's proposed name: the first output's file name, without a channel folder. */
export function defaultFileName(
  items: readonly PhotoEntry[],
  channels: readonly ChannelPreset[],
  naming: NamingScheme,
  animSave: AnimSave,
): string | null {
  if (items.length === 0 || channels.length === 0) return null;
  const first = items[0];
  return baseName(buildOutputName(channels[0], first.name, naming, sampleExtension(first, animSave)));
}

export function exportDialogTitle(count: number): string {
  return count > 1 ? `저장 위치 고르기: 파일 ${count}개가 이 폴더에 저장됩니다` : '저장 위치 고르기';
}

export function resultSummary(result: { ok: number; total: number; failed: readonly unknown[]; cancelled?: boolean }): string {
  const failures = result.failed.length > 0 ? ` (실패 ${result.failed.length}건)` : '';
  return `${result.cancelled ? '취소됨' : '완료'}: ${result.ok}/${result.total}장 저장${failures}`;
}

export function renamedSummary(count: number): string {
  return `이름이 겹쳐 번호를 붙여 저장한 파일 ${count}개`;
}
