import { describe, expect, it, vi } from 'vitest';
import type { AlienApplyResult, AlienComparison, ComparedFile, ZipAnalysis } from '../native/compare_types';
import type { WebManifest, WebScript } from '../service/types';
import { analyze_update_zip, apply_selected_changes, start_action, type CompareDeps } from './compare_flow';
import {
  INITIAL_WIZARD,
  dropped_archive,
  highlight_after,
  shows_drop_zone,
  wizard_reducer,
  type WizardAction,
  type WizardState,
} from './compare_wizard';

const f = (path: string): ComparedFile => ({ path, category: 'Regular', zip_size: 1, local_size: 2, status: 'Modified' });

const ANALYSIS: ZipAnalysis = {
  zip_path: '/dl/nl_radio.zip',
  detected_script: 'nl_radio',
  total_files: 6,
  total_size: 2048,
  files: [],
  config_files: [],
  escrow_files: [],
  sql_files: [],
  regular_files: [],
  has_fxmanifest: false,
  root_folder: 'nl_radio',
  resource_folders: ['nl_radio'],
};

const COMPARISON: AlienComparison = {
  script_slug: 'nl_radio',
  zip_path: '/dl/nl_radio.zip',
  local_path: '/srv/resources',
  total_files: 4,
  unchanged: [f('fxmanifest.lua')],
  modified: [f('client/main.lua')],
  new_files: [f('client/new.lua')],
  deleted: [f('old.lua')],
  config_conflicts: [f('config.lua')],
  escrow_files: [],
  sql_files: [],
  new_resources: [],
  summary: { unchanged_count: 1, modified_count: 1, new_count: 1, deleted_count: 1, config_conflict_count: 1, escrow_count: 0, sql_count: 0 },
};

function deps(over: Partial<CompareDeps> = {}): CompareDeps {
  return {
    analyze_zip: vi.fn(async () => ANALYSIS),
    read_settings: vi.fn(async () => ({ server_path: '/srv', backup_path: null, auto_backup: true, max_backups: 10 })),
    alien_analyze: vi.fn(async () => COMPARISON),
    alien_apply: vi.fn(async (): Promise<AlienApplyResult> => ({ success: true, message: 'ok', applied: 2, backup_ids: ['nl_radio_1'] })),
    check_registered_scripts: vi.fn(async (): Promise<WebScript[]> => []),
    find_script_manifest: vi.fn(async () => null),
    service_host: '127.0.0.1:8790',
    clock: () => '12:00:00',
    ...over,
  };
}

/** Runs an analysis from the initial state and gives the state it ends in. */
async function analysed(d: CompareDeps, from: WizardState = INITIAL_WIZARD, run = 1) {
  let state = wizard_reducer(from, start_action(d, run, '/dl/nl_radio.zip'));
  await analyze_update_zip(d, (a) => (state = wizard_reducer(state, a)), run, '/dl/nl_radio.zip');
  return state;
}

const log_of = (s: WizardState) => s.log.map((l) => `${l.label}: ${l.msg}`);

describe('analyze_update_zip', () => {
  it('an unregistered archive goes on in Alien Mode to the comparison', async () => {
    const d = deps();
    const state = await analysed(d);
    expect(log_of(state)).toEqual([
      'Scanning: nl_radio.zip...',
      'Found: 1 resources: nl_radio',
      'Size: 6 files · 0.0 MB',
      'Unregistered: Script not registered — Alien Mode',
      'Comparing: with local server files...',
      'Configs: 1 config files with local modifications',
      'Modified: 1 files changed by developer',
      'Deleted: 1 files removed in new version',
      'Done: 1 unchanged · 1 modified · 1 conflicts · 0 escrow · 1 deleted',
    ]);
    expect(state).toMatchObject({ analysing: false, comparing: false, error: null, archive_path: '/dl/nl_radio.zip', comparison: COMPARISON });
    expect([...state.choices]).toEqual([['client/main.lua', 'accept'], ['config.lua', 'keep']]);
    expect(d.alien_analyze).toHaveBeenCalledWith('/srv', '/dl/nl_radio.zip', 'nl_radio');
    expect(d.find_script_manifest).not.toHaveBeenCalled();
  });

  it('a registered script logs its partner and the manifest found', async () => {
    const scripts: WebScript[] = [{ slug: 'nl_radio', partner_name: 'Nordlys Scripts' }, { slug: 'nl_phone', partner_name: 'Nordlys Scripts' }];
    const manifest: WebManifest = { version: '1.4.0', changed_files: ['client/main.lua'] };
    const d = deps({
      check_registered_scripts: vi.fn(async () => scripts),
      find_script_manifest: vi.fn(async () => ({ script: scripts[1]!, manifest })),
    });
    const state = await analysed(d);
    expect(log_of(state).slice(3, 5)).toEqual([
      'Registered: nl_radio (Nordlys Scripts), nl_phone (Nordlys Scripts)',
      'Manifest: nl_phone v1.4.0 — 1 changed files',
    ]);
    expect(state.manifest).toBe(manifest);
    expect(state.registered).toBe(scripts);
    expect(d.check_registered_scripts).toHaveBeenCalledWith(ANALYSIS);
  });

  it.each<[string, Partial<CompareDeps>, string, boolean]>([
    ['not a ZIP', { analyze_zip: vi.fn(async () => Promise.reject('Invalid ZIP file: invalid Zip archive: Could not find central directory end')) }, 'Invalid ZIP file: invalid Zip archive: Could not find central directory end', false],
    ['the service cannot be reached', { check_registered_scripts: vi.fn(async () => Promise.reject(new TypeError('Load failed'))) }, 'Could not reach the Kestravon service at 127.0.0.1:8790 — Load failed', true],
    ['the service does not answer in time', { check_registered_scripts: vi.fn(async () => Promise.reject(new TypeError('no answer within 15 s'))) }, 'Could not reach the Kestravon service at 127.0.0.1:8790 — no answer within 15 s', true],
    ['the service answers something other than JSON', { check_registered_scripts: vi.fn(async () => Promise.reject(new SyntaxError('JSON Parse error: Unexpected identifier "oops"'))) }, 'Could not reach the Kestravon service at 127.0.0.1:8790 — JSON Parse error: Unexpected identifier "oops"', true],
    ['no server folder', { read_settings: vi.fn(async () => ({ server_path: null, backup_path: null, auto_backup: true, max_backups: 10 })), alien_analyze: vi.fn(async () => Promise.reject('invalid args `serverPath` for command `alien_analyze`: invalid type: null, expected a string')) }, 'invalid args `serverPath` for command `alien_analyze`: invalid type: null, expected a string', true],
  ])('a failure returns to the drop zone with the error: %s', async (_, over, error, holds_analysis) => {
    const console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const state = await analysed(deps(over));
    expect(state.error).toBe(error);
    expect(state.log.at(-1)).toMatchObject({ ty: 'er', label: 'Error', msg: error });
    expect(state).toMatchObject({ analysing: false, comparing: false, comparison: null });
    expect(state.analysis !== null).toBe(holds_analysis);
    expect(shows_drop_zone(state)).toBe(true);
    expect(console_error).toHaveBeenCalledWith('[Portal]', error);
    console_error.mockRestore();
  });

  it('a second drop supersedes the first; its late answers change nothing', async () => {
    let release: (c: AlienComparison) => void = () => {};
    const slow = deps({ alien_analyze: vi.fn(() => new Promise<AlienComparison>((r) => (release = r))) });
    let state = wizard_reducer(INITIAL_WIZARD, start_action(slow, 1, '/dl/old.zip'));
    const dispatch = (a: WizardAction) => (state = wizard_reducer(state, a));
    const first = analyze_update_zip(slow, dispatch, 1, '/dl/old.zip');
    await vi.waitFor(() => expect(slow.alien_analyze).toHaveBeenCalled());
    expect(state.comparing).toBe(true);

    const fresh = deps({ analyze_zip: vi.fn(async () => ({ ...ANALYSIS, zip_path: '/dl/new.zip', resource_folders: ['fresh'] })) });
    dispatch(start_action(fresh, 2, '/dl/new.zip'));
    await analyze_update_zip(fresh, dispatch, 2, '/dl/new.zip');
    const settled = state;
    release({ ...COMPARISON, modified: [f('stale.lua')] });
    await first;
    expect(state).toBe(settled);
    expect(state.archive_path).toBe('/dl/new.zip');
    expect(state.log[0]!.msg).toBe('new.zip...');
    expect(state.comparison?.modified.map((m) => m.path)).toEqual(['client/main.lua']);
  });
});

describe('apply_selected_changes', () => {
  async function applied(over: Partial<CompareDeps>) {
    const d = deps(over);
    let state = await analysed(d);
    state = wizard_reducer(state, { type: 'merge_applied', token: 0, path: 'x', text: 'ignored' });
    await apply_selected_changes(d, (a) => (state = wizard_reducer(state, a)), state);
    return { state, d };
  }

  it('sends the choices and shows the result', async () => {
    const { state, d } = await applied({});
    expect(d.alien_apply).toHaveBeenCalledWith({
      serverPath: '/srv',
      zipPath: '/dl/nl_radio.zip',
      selectedFiles: ['client/main.lua', 'client/new.lua'],
      mergedConfigs: {},
      resourceFolders: ['nl_radio'],
    });
    expect(log_of(state).slice(-6)).toEqual([
      'Backup: Creating full backup...',
      'Backup: ✓ Backup created',
      'Apply: client/main.lua → accepting new version',
      'Skip: config.lua → keeping local version',
      'Backup: ✓ nl_radio_1',
      'Done: ✓ Update complete! 2 updated, 1 kept, 0 escrow',
    ]);
    expect(state).toMatchObject({ applying: false, result: { success: true } });
  });

  it('a rejected apply keeps the comparison and the choices', async () => {
    const { state } = await applied({ alien_apply: vi.fn(async () => Promise.reject('No matching script folders found on server. Looking for: nl_radio')) });
    expect(state.result).toBeNull();
    expect(state.comparison).toBe(COMPARISON);
    expect([...state.choices]).toEqual([['client/main.lua', 'accept'], ['config.lua', 'keep']]);
    expect(state.error).toBe('No matching script folders found on server. Looking for: nl_radio');
    expect(state.log.at(-1)!.msg).toBe('✗ Apply error: No matching script folders found on server. Looking for: nl_radio');
    expect(state.applying).toBe(false);
  });
});

describe('apply_selected_changes with the archive analysed again', () => {
  const CHANGED = 'The archive changed since it was compared. Drop it again to compare it anew.';

  it.each<[string, () => Promise<ZipAnalysis>, string | null]>([
    ['the same archive is applied', async () => ({ ...ANALYSIS }), null],
    ['another script under the same name is refused', async () => ({ ...ANALYSIS, detected_script: 'ox_target', resource_folders: ['ox_target'] }), CHANGED],
    ['a member of another size is refused', async () => ({ ...ANALYSIS, files: [{ path: 'client/main.lua', size: 9, category: 'Regular' }] }), CHANGED],
    ['an archive gone since shows the analysis message', async () => Promise.reject('Failed to open ZIP: No such file or directory'), 'Failed to open ZIP: No such file or directory'],
  ])('%s', async (_, again, error) => {
    const d = deps();
    let state = await analysed(d);
    d.analyze_zip = vi.fn(again);
    await apply_selected_changes(d, (a) => (state = wizard_reducer(state, a)), state);
    expect(d.analyze_zip).toHaveBeenCalledWith('/dl/nl_radio.zip');
    expect(state.applying).toBe(false);
    if (error === null) {
      expect(d.alien_apply).toHaveBeenCalledTimes(1);
      expect(state.result).toMatchObject({ success: true });
      return;
    }
    // Nothing is backed up or written, and no success text is shown.
    expect(d.alien_apply).not.toHaveBeenCalled();
    expect(state).toMatchObject({ error, result: null, comparison: COMPARISON });
    expect(log_of(state).slice(-2)).toEqual(['Backup: Creating full backup...', `Error: ✗ Apply error: ${error}`]);
  });
});

describe('the reducer', () => {
  it('keeps the section states and the highlight through a new start and a reset', () => {
    let s = wizard_reducer(INITIAL_WIZARD, { type: 'toggle_section', section: 'escrow' });
    s = wizard_reducer(s, { type: 'toggle_section', section: 'new_files' });
    s = wizard_reducer(s, { type: 'highlight', on: true });
    s = wizard_reducer(s, { type: 'reset' });
    expect(s.sections).toEqual({ new_files: false, escrow: true, deleted: false });
    expect(s.highlight).toBe(true);
  });

  it('stores a merge only for the editor that is still open, and sets the choice to merge', () => {
    let s = wizard_reducer(INITIAL_WIZARD, { type: 'open_editor', path: 'config.lua', token: 3 });
    s = wizard_reducer(s, { type: 'merge_applied', token: 2, path: 'config.lua', text: 'stale' });
    expect(s.merged.size).toBe(0);
    s = wizard_reducer(s, { type: 'merge_applied', token: 3, path: 'config.lua', text: 'a\nb' });
    expect(s.merged.get('config.lua')).toBe('a\nb');
    expect(s.choices.get('config.lua')).toBe('merge');
    expect(s.editor).toBeNull();
  });

  it('an editor failure shows the banner and leaves the choice', () => {
    let s = wizard_reducer(INITIAL_WIZARD, { type: 'choose', path: 'a', choice: 'keep' });
    s = wizard_reducer(s, { type: 'open_editor', path: 'a', token: 1 });
    s = wizard_reducer(s, { type: 'editor_failed', token: 1, error: 'Failed to load diff: x' });
    expect(s).toMatchObject({ editor: null, error: 'Failed to load diff: x' });
    expect(s.choices.get('a')).toBe('keep');
  });
});

describe('taking an archive from the window', () => {
  it.each<[string, Parameters<typeof dropped_archive>[0], string | null]>([
    ['a zip', { type: 'drop', paths: ['/dl/a.zip'], position: { x: 0, y: 0 } }, '/dl/a.zip'],
    ['capital .ZIP', { type: 'drop', paths: ['/dl/A.ZIP'], position: { x: 0, y: 0 } }, '/dl/A.ZIP'],
    ['only the first path counts', { type: 'drop', paths: ['/dl/notes.txt', '/dl/a.zip'], position: { x: 0, y: 0 } }, null],
    ['the first of several archives', { type: 'drop', paths: ['/dl/b.zip', '/dl/a.zip'], position: { x: 0, y: 0 } }, '/dl/b.zip'],
    ['a folder', { type: 'drop', paths: ['/dl/radio'], position: { x: 0, y: 0 } }, null],
    ['no paths', { type: 'drop', paths: [], position: { x: 0, y: 0 } }, null],
    ['an enter with a zip', { type: 'enter', paths: ['/dl/a.zip'], position: { x: 0, y: 0 } }, null],
  ])('%s', (_, event, path) => {
    expect(dropped_archive(event)).toBe(path);
  });

  it.each<[Parameters<typeof highlight_after>[0]['type'], boolean, boolean]>([
    ['over', false, true],
    ['leave', true, false],
    ['drop', true, false],
    ['enter', true, true],
    ['enter', false, false],
  ])('%s with highlight %s', (type, before, after) => {
    const event = (type === 'leave' ? { type } : type === 'over' ? { type, position: { x: 0, y: 0 } } : { type, paths: [], position: { x: 0, y: 0 } }) as Parameters<typeof highlight_after>[0];
    expect(highlight_after(event, before)).toBe(after);
  });
});
