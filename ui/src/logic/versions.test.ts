import { describe, expect, it } from 'vitest';
import { is_newer_text } from './versions';

describe('is_newer_text compares plain text, not version numbers', () => {
  it.each([
    ['1.1', '1.0', true],
    ['1.0', '1.0', false],
    ['1.10', '1.9', false],
    ['1.9', '1.10', true],
    ['2.0', '10.0', true],
    ['1.0.1', '1.0', true],
    ['1.0', '1.0.1', false],
    ['v2', '1.9', true],
    ['1.0', 'unknown', false],
    ['', '1.0', false],
  ])('%s newer than %s: %s', (candidate, installed, expected) => {
    expect(is_newer_text(candidate, installed)).toBe(expected);
  });
});
