import { expect, it } from 'vitest';
import { formatFileSize } from './fileSize';

it.each([
  [0, '0B'],
  [1023, '1023B'],
  [1024, '1KB'],
  [1536, '2KB'],
  [1048575, '1024KB'],
  [1048576, '1.0MB'],
  [25 * 1024 * 1024 + 300 * 1024, '25.3MB'],
])('formatFileSize(%d) is %s', (bytes, text) => {
  expect(formatFileSize(bytes)).toBe(text);
});
