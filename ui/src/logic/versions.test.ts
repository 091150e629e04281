import { describe, expect, it } from 'vitest';
import { compare_versions, is_newer_version } from './versions';

describe('compare_versions orders version numbers', () => {
  it.each([
    // Numbers by value, not as text.
    ['1.10', '1.9', 1],
    ['1.11', '1.10', 1],
    ['2.0', '10.0', -1],
    ['1.0.10', '1.0.9', 1],
    ['2024.05.1', '2024.5.1', 0],
    ['2024.05.1', '2024.04.30', 1],
    ['12345678901234567890.1', '12345678901234567889.9', 1],
    // Missing parts count as 0.
    ['1.0', '1.0.0', 0],
    ['1.0.1', '1.0', 1],
    ['1', '1.0.0.0', 0],
    ['1.2.3.4', '1.2.3.3', 1],
    // A leading "v" is ignored.
    ['v2.1', '2.1', 0],
    ['V2.1', 'v2.0', 1],
    ['v1.10', '1.9', 1],
    // A pre-release ranks below its release, and its parts are ordered too.
    ['2.0.0-beta', '2.0.0', -1],
    ['2.0-beta', '2.0', -1],
    ['2.0.0-beta', '1.9.9', 1],
    ['2.0.0-beta.2', '2.0.0-beta.10', -1],
    ['2.0.0-beta-2', '2.0.0-beta-10', -1],
    ['2.0.0-alpha', '2.0.0-beta', -1],
    ['2.0.0-1', '2.0.0-alpha', -1],
    ['2.0.0-beta', '2.0.0-beta.1', -1],
    // Build data plays no part.
    ['1.2.3+build.7', '1.2.3', 0],
    ['1.2.3-rc.1+b', '1.2.3-rc.1', 0],
    // Words among the parts come after numbers.
    ['1.2.b', '1.2.a', 1],
    ['1.2.a', '1.2.9', 1],
  ])('%s against %s: %i', (a, b, expected) => {
    expect(Math.sign(compare_versions(a, b))).toBe(expected);
    expect(Math.sign(compare_versions(b, a))).toBe(-expected || 0);
  });

  it.each([
    // Not a version on either side: plain text, code unit by code unit.
    ['unknown', '1.0', 1],
    ['1.0', 'unknown', -1],
    ['', '1.0', -1],
    ['1.0 beta', '1.0', 1],
    ['1.0.', '1.0', 1],
    ['.5', '0.4', -1],
    ['latest', 'beta', 1],
  ])('%s against %s falls back to text: %i', (a, b, expected) => {
    expect(Math.sign(compare_versions(a, b))).toBe(expected);
  });
});

describe('is_newer_version', () => {
  it.each([
    ['1.10', '1.9', true],
    ['1.9', '1.10', false],
    ['10.0', '2.0', true],
    ['1.0', '1.0', false],
    ['v1.0', '1.0.0', false],
    ['2.0.0', '2.0.0-beta', true],
    ['1.1', 'unknown', false],
  ])('%s newer than %s: %s', (candidate, installed, expected) => {
    expect(is_newer_version(candidate, installed)).toBe(expected);
  });
});
