import { readFormat, type AnimationFormat } from './model/buildRequest';

const FORMAT_KEY = 'nimbet-thumbnail/gif-format/v1';

// Storage may be switched off or full; the format is a convenience, never a failure.
export function loadFormat(): AnimationFormat {
  try {
    return readFormat(window.localStorage.getItem(FORMAT_KEY));
  } catch {
    return 'gif';
  }
}

export function storeFormat(format: AnimationFormat): void {
  try {
    window.localStorage.setItem(FORMAT_KEY, format);
  } catch {
    // Not kept; this run still uses it.
  }
}
