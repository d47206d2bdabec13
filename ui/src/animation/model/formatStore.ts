import { keptSettings } from '../../frame/storage';
import { readFormat, type AnimationFormat } from './buildRequest';

const FORMAT_KEY = 'nimbet-thumbnail/gif-format/v1';

export function loadFormat(): AnimationFormat {
  return readFormat(keptSettings.getItem(FORMAT_KEY));
}

export function storeFormat(format: AnimationFormat): void {
  keptSettings.setItem(FORMAT_KEY, format);
}
