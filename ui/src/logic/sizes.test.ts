import { describe, expect, it } from 'vitest';
import { format_size } from './sizes';

describe('format_size', () => {
  it.each<[number, string]>([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    // Exactly half a tenth rounds up.
    [1280, '1.3 KB'],
    [1075, '1.0 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
    [1_572_864, '1.5 MB'],
    [5 * 1024 ** 3, '5120.0 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(format_size(bytes)).toBe(text);
  });
});
