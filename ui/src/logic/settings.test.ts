import { describe, expect, it } from 'vitest';
import type { AppConfig } from '../native/types';
import { BACKUP_FOLDER_RULE, USUAL_BACKUP_FOLDER } from './backups';
import {
  backup_location,
  default_backup_path,
  fewer_backups,
  more_backups,
  offers_default,
  server_path_text,
  toggle_auto_backup,
  update_check_outcome,
  with_backup_path,
  with_server_path,
} from './settings';

const shown: AppConfig = { server_path: '/srv/a', backup_path: '/b', auto_backup: true, max_backups: 3 };

describe('changes', () => {
  it.each<[string, AppConfig | null, AppConfig | null]>([
    ['the switch flips auto_backup', toggle_auto_backup(shown), { ...shown, auto_backup: false }],
    ['"-" lowers the limit', fewer_backups(shown), { ...shown, max_backups: 2 }],
    ['"-" at 2 reaches 1', fewer_backups({ ...shown, max_backups: 2 }), { ...shown, max_backups: 1 }],
    ['"-" at 1 does nothing', fewer_backups({ ...shown, max_backups: 1 }), null],
    ['"-" at 0 does nothing', fewer_backups({ ...shown, max_backups: 0 }), null],
    ['"+" has no upper limit', more_backups({ ...shown, max_backups: 4294967295 }), { ...shown, max_backups: 4294967296 }],
    ['"Default" saves null', default_backup_path(shown), { ...shown, backup_path: null }],
    ['a chosen server folder', with_server_path('/srv/b')(shown), { ...shown, server_path: '/srv/b' }],
    ['a chosen backup folder', with_backup_path('/bk')(shown), { ...shown, backup_path: '/bk' }],
  ])('%s', (_, got, expected) => {
    expect(got).toEqual(expected);
  });
});

describe('what the rows show', () => {
  it.each<[string | null, string]>([
    [null, 'Not set'],
    ['', 'Not set'],
    ['C:\\FXServer', 'C:\\FXServer'],
  ])('server folder %j', (path, text) => {
    expect(server_path_text(path)).toBe(text);
  });

  const usual = { text: USUAL_BACKUP_FOLDER, tooltip: BACKUP_FOLDER_RULE };
  it.each<[string | null, { text: string; tooltip: string }, boolean]>([
    [null, usual, false],
    ['', usual, false],
    ['/mnt/backups', { text: '/mnt/backups', tooltip: '/mnt/backups' }, true],
  ])('backup folder %j', (path, shown, with_default) => {
    expect(backup_location(path, usual)).toEqual({ ...shown, is_default: !with_default });
    expect(offers_default(path)).toBe(with_default);
  });
});

describe('update_check_outcome', () => {
  const check = (reply: object) => update_check_outcome(reply, '2.2.3', 'http://svc:1/downloads', 'svc:1');
  const failed = { kind: 'failed', message: 'Could not check for updates. Check svc:1/downloads' };

  it.each<[string, object, object]>([
    ['the same version', { version: '2.2.3' }, { kind: 'latest', message: 'You are running the latest version (v2.2.3)' }],
    ['a newer version with an address', { version: '2.3.0', download_url: 'https://x/k.exe' },
      { kind: 'offer', question: 'Kestravon v2.3.0 is available. Download now?', address: 'https://x/k.exe', from_service: true }],
    ['a newer version with a mail address', { version: '2.3.0', download_url: 'mailto:x@example.com' },
      { kind: 'offer', question: 'Kestravon v2.3.0 is available. Download now?', address: 'mailto:x@example.com', from_service: true }],
    ['an older version with an empty address', { version: '2.0.0', download_url: '' },
      { kind: 'offer', question: 'Kestravon v2.0.0 is available. Download now?', address: 'http://svc:1/downloads', from_service: false }],
    ['a version that differs only by a prefix', { version: 'v2.2.3' },
      { kind: 'offer', question: 'Kestravon vv2.2.3 is available. Download now?', address: 'http://svc:1/downloads', from_service: false }],
    ['no version', {}, failed],
    ['an empty version', { version: '' }, failed],
    ['a version that is no text', { version: 223 }, failed],
  ])('%s', (_, reply, outcome) => {
    expect(check(reply)).toEqual(outcome);
  });
});
