import { describe, expect, it } from 'vitest';
import { banner_after_check, banner_changelog, notification_body } from './agent_update';

describe('banner_after_check', () => {
  it.each([
    ['a newer version', { version: '2.3.0' }, true],
    ['an older version', { version: '2.2.0' }, true],
    ['the same version', { version: '2.2.3' }, false],
    ['an empty version', { version: '' }, false],
    ['no version', {}, false],
    ['a version of the wrong type', { version: 3 as unknown as string }, false],
  ])('%s', (_, reply, shown) => {
    expect(banner_after_check(reply, '2.2.3')).toBe(shown ? reply : null);
  });
});

describe('texts', () => {
  it('falls back when the changelog is empty', () => {
    expect(notification_body({ version: '3.0.0', changelog: '' })).toBe('v3.0.0 is available. New features and improvements.');
    expect(notification_body({ version: '3.0.0', changelog: 'Faster scans' })).toBe('v3.0.0 is available. Faster scans');
    expect(banner_changelog({ version: '3.0.0' })).toBe('New features and improvements');
  });
});
