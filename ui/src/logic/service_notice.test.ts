import { describe, expect, it } from 'vitest';
import { NO_FAILURES, no_recent_updates_text, service_notice, shows_up_to_date_card } from './service_notice';

const CATALOGUE_LOST =
  'Until the service answers, every script shows as local and updates cannot be checked.';
const MANIFESTS_LOST = 'Until the service answers, updates and changelogs may be missing.';

describe('service notice', () => {
  it.each([
    ['both lists answered', NO_FAILURES, null],
    [
      'the catalogue failed',
      { scripts: 'Load failed', manifests: null },
      `The script catalogue could not be read from svc.test:8791 (Load failed). ${CATALOGUE_LOST}`,
    ],
    [
      'both failed: the catalogue\'s reason is named',
      { scripts: 'Failed to fetch scripts', manifests: 'Could not connect to server' },
      `The script catalogue could not be read from svc.test:8791 (Failed to fetch scripts). ${CATALOGUE_LOST}`,
    ],
    [
      'only the manifests failed',
      { scripts: null, manifests: 'JSON Parse error: Unexpected EOF' },
      `The list of published updates could not be read from svc.test:8791 (JSON Parse error: Unexpected EOF). ${MANIFESTS_LOST}`,
    ],
    [
      'a failure without a text',
      { scripts: '  ', manifests: null },
      `The script catalogue could not be read from svc.test:8791 (no answer). ${CATALOGUE_LOST}`,
    ],
  ])('%s', (_name, failures, body) => {
    const notice = service_notice(failures, 'svc.test:8791');
    expect(notice?.body ?? null).toBe(body);
    if (notice) expect(notice.title).toBe('Could not reach the Kestravon service');
  });

  const notice = service_notice({ scripts: 'Load failed', manifests: null }, 'h');

  it.each([
    ['answered', null, 'All scripts up to date'],
    ['failed', notice, 'Updates unknown — the service could not be reached'],
  ])('the Recent Updates card without updates, service %s', (_name, shown, text) => {
    expect(no_recent_updates_text(shown)).toBe(text);
  });

  it.each([
    [0, null, true],
    [0, notice, false],
    [2, null, false],
    [2, notice, false],
  ])('the all-up-to-date card for %i updates and notice %o: %s', (count, shown, expected) => {
    expect(shows_up_to_date_card(count, shown)).toBe(expected);
  });
});
