// The relative output name of one photo in one channel; the core applies the same rule
// (and also replaces characters that file names cannot hold).
import { stemName } from '../../bridge';
import type { NamingScheme } from './settings';

export const NAMING_OPTIONS: readonly { value: NamingScheme; label: string }[] = [
  { value: 'prefix', label: '채널_사이즈_원본이름 (한 폴더)' },
  { value: 'folder', label: '채널 폴더 + 원본이름_사이즈' },
  { value: 'suffix', label: '원본이름_채널 (한 폴더)' },
];

export interface NamedChannel {
  name: string;
  width: number;
  height: number;
  format: string;
}

export function buildOutputName(channel: NamedChannel, fileName: string, naming: string, extension?: string): string {
  const stem = stemName(fileName);
  const ext = extension ?? (channel.format === 'png' ? 'png' : 'jpg');
  const size = Math.round(channel.width) + 'x' + Math.round(channel.height);
  if (naming === 'folder') return channel.name + '\\' + stem + '_' + size + '.' + ext;
  if (naming === 'suffix') return stem + '_' + channel.name + '.' + ext;
  return channel.name + '_' + size + '_' + stem + '.' + ext;
}
