import { describe, expect, it } from 'vitest';
import type { WebManifest } from '../service/types';
import { manifest_key, newest_manifest, published_text, updates_count_text } from './updates';
import { entry } from './test_entry';

describe('updates', () => {
  it.each([
    [0, '0 scripts have new versions published by developers'],
    [1, '1 script have new versions published by developers'],
    [2, '2 scripts have new versions published by developers'],
  ])('%i entries read "%s"', (count, text) => {
    expect(updates_count_text(count)).toBe(text);
  });

  it.each([0, 3])('with the catalogue unreachable, %i entries read as unknown', (count) => {
    expect(updates_count_text(count, true)).toBe('Updates unknown — the service could not be reached');
  });

  const manifests: WebManifest[] = [
    { script_slug: 'gs_garage', version: '2.0.0', created_at: '2026-08-14T09:00:00Z' },
    { script_slug: 'gs_garage', version: '2.0.1', created_at: '2026-10-01T09:00:00Z' },
    { script_slug: 'gs_garage', version: '1.9', created_at: '2026-01-01T09:00:00Z' },
    { slug: 'af_hud', version: '5.2.0', created_at: '2026-12-01T12:00:00Z' },
    { script_slug: 'other', slug: 'af_hud', version: '9', created_at: '2027-01-01T12:00:00Z' },
    { script_slug: 'tie', version: 'first', created_at: '2026-01-01T00:00:00Z' },
    { script_slug: 'tie', version: 'second', created_at: '2026-01-01T00:00:00Z' },
    { script_slug: 'undated', version: 'x' },
  ];

  it.each([
    ['the latest created_at', 'gs_garage', '2.0.1'],
    ['slug when script_slug is absent, never over it', 'af_hud', '5.2.0'],
    ['the earlier one on a tie', 'tie', 'first'],
    ['one without a date', 'undated', 'x'],
    ['none', 'nothing', undefined],
  ])('picks %s', (_name, key, version) => {
    expect(newest_manifest(manifests, key)?.version).toBe(version);
  });

  it('looks manifests up by the matched slug, not the display name', () => {
    expect(manifest_key(entry({ name: 'Greenline Garage', slug: 'gs_garage' }))).toBe('gs_garage');
    expect(manifest_key(entry({ name: 'local_thing' }))).toBe('local_thing');
  });

  it('shows no publication date for an unreadable one', () => {
    expect(published_text(undefined)).toBe('');
    expect(published_text('later')).toBe('');
    expect(published_text('2026-10-01T09:00:00Z')).toMatch(/^Published \S/);
  });
});
