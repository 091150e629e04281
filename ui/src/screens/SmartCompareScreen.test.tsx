import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SERVICE_ENDPOINT, host_of } from '../build_settings';
import * as commands from '../native/compare_commands';
import * as client from '../service/client';
import * as dialogs from '../native/dialogs';
import type { AlienApplyResult, AlienComparison, ComparedFile, ConfigDiff, ZipAnalysis } from '../native/compare_types';
import type { DragDropEvent } from '../native/types';
import { SmartCompareScreen } from './SmartCompareScreen';

vi.mock('../native/compare_commands', () => ({
  read_settings: vi.fn(),
  analyze_zip: vi.fn(),
  alien_analyze: vi.fn(),
  alien_apply: vi.fn(),
  read_config_diff: vi.fn(),
}));
vi.mock('../service/client', () => ({ check_registered_scripts: vi.fn(), find_script_manifest: vi.fn() }));
vi.mock('../native/dialogs', () => ({ pick_archive: vi.fn() }));
let deliver: (event: DragDropEvent) => void = () => {};
const unlisten = vi.fn();
vi.mock('../native/drag_drop', () => ({
  listen_drag_drop: vi.fn(async (listener: (event: DragDropEvent) => void) => {
    deliver = listener;
    return unlisten;
  }),
}));

const native = vi.mocked(commands);
const service = vi.mocked(client);

const f = (path: string, status: ComparedFile['status'] = 'Modified'): ComparedFile => ({
  path,
  category: 'Regular',
  zip_size: 1,
  local_size: 2,
  status,
});

const ANALYSIS: ZipAnalysis = {
  zip_path: '/dl/nl_radio_1.4.0_update.zip',
  detected_script: 'nl_radio',
  total_files: 7,
  total_size: 1521,
  files: [],
  config_files: ['config.lua'],
  escrow_files: ['client/channels.lua'],
  sql_files: [],
  regular_files: [],
  has_fxmanifest: false,
  root_folder: 'nl_radio',
  resource_folders: ['nl_radio'],
};

const COMPARISON: AlienComparison = {
  script_slug: 'nl_radio',
  zip_path: ANALYSIS.zip_path,
  local_path: '/srv/resources',
  total_files: 7,
  unchanged: [f('server/main.lua', 'Unchanged')],
  modified: [f('client/main.lua'), f('client/channels.lua'), f('server/sync.lua')],
  new_files: [f('client/presets.lua', 'New')],
  deleted: [f('client/legacy_ui.lua', 'Deleted')],
  config_conflicts: [f('config.lua', 'ConfigConflict')],
  escrow_files: ['client/channels.lua'],
  sql_files: [],
  new_resources: [],
  summary: { unchanged_count: 1, modified_count: 3, new_count: 1, deleted_count: 1, config_conflict_count: 1, escrow_count: 1, sql_count: 0 },
};

const DIFF: ConfigDiff = {
  file_path: 'config.lua',
  local_line_count: 3,
  zip_line_count: 3,
  change_count: 1,
  operations: [
    { type: 'equal', lines: [{ local_num: 1, zip_num: 1, text: 'Config = {}' }] },
    { type: 'replace', local_lines: [{ num: 2, text: 'Config.Volume = 0.8' }], zip_lines: [{ num: 2, text: 'Config.Volume = 0.5' }] },
    { type: 'equal', lines: [{ local_num: 3, zip_num: 3, text: "Config.Locale = 'en'" }] },
  ],
};

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const settle = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

async function drop(path: string) {
  await act(async () => deliver({ type: 'drop', paths: [path], position: { x: 10, y: 10 } }));
  await settle();
}

async function mount() {
  const view = render(<SmartCompareScreen />);
  await settle();
  return view;
}

const row = (path: string) => document.querySelector(`[data-file="${CSS.escape(path)}"]`) as HTMLElement;
const pressed = (path: string) =>
  within(row(path))
    .getAllByRole('button')
    .filter((b) => b.getAttribute('aria-pressed') === 'true')
    .map((b) => b.textContent);

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  native.read_settings.mockResolvedValue({ server_path: '/srv', backup_path: null, auto_backup: true, max_backups: 10 });
  native.analyze_zip.mockResolvedValue(ANALYSIS);
  native.alien_analyze.mockResolvedValue(COMPARISON);
  native.alien_apply.mockResolvedValue({ success: true, message: 'Update applied: 3 files replaced, 0 configs merged, 0 skipped', applied: 3, backup_ids: ['nl_radio_20261216_130000'] });
  native.read_config_diff.mockResolvedValue(DIFF);
  service.check_registered_scripts.mockResolvedValue([{ slug: 'nl_radio', partner_name: 'Nordlys Scripts' }]);
  service.find_script_manifest.mockResolvedValue({
    script: { slug: 'nl_radio', partner_name: 'Nordlys Scripts' },
    manifest: { version: '1.4.0', changed_files: ['client/main.lua', 'server/main.lua'] },
  });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

describe('SmartCompareScreen', () => {
  it('goes from the drop zone through analysing and comparing to the comparison, applies, and starts again', async () => {
    const analysis = deferred<ZipAnalysis>();
    const comparison = deferred<AlienComparison>();
    const applied = deferred<AlienApplyResult>();
    native.analyze_zip.mockReturnValue(analysis.promise);
    native.alien_analyze.mockReturnValue(comparison.promise);
    native.alien_apply.mockReturnValue(applied.promise);
    await mount();
    expect(document.getElementById('tut-upload')).not.toBeNull();

    await drop('/dl/nl_radio_1.4.0_update.zip');
    expect(screen.getByText('Analyzing ZIP...')).toBeTruthy();
    expect(document.getElementById('tut-upload')).toBeNull();
    expect(screen.getByText('Live')).toBeTruthy();

    await act(async () => analysis.resolve(ANALYSIS));
    await settle();
    expect(screen.getByText('Comparing with server...')).toBeTruthy();
    expect(screen.getByText('nl_radio')).toBeTruthy();

    await act(async () => comparison.resolve(COMPARISON));
    await settle();
    expect(screen.getByTestId('comparison')).toBeTruthy();
    expect(screen.getByText('Complete')).toBeTruthy();
    expect(screen.getByTestId('developer-banner').textContent).toContain('Nordlys Scripts specified 2 changed files for v1.4.0.');
    expect(screen.getByTestId('apply-summary').textContent).toBe(
      'Summary: Accept 2 modified files, skip 1 config (keep yours), auto-replace 1 escrow, add 1 new.A full backup will be created before any changes.',
    );
    // The changed encrypted file offers no choice and is counted once, as escrow.
    expect(document.querySelector('[data-section="modified"] [data-file="client/channels.lua"]')).toBeNull();
    expect(document.querySelector('[data-tile="Modified"]')!.textContent).toContain('2');
    expect(document.querySelector('[data-tile="Escrow"]')!.textContent).toContain('1');
    expect(within(row('client/main.lua')).queryByText('Developer Changed')).not.toBeNull();
    expect(within(row('server/sync.lua')).queryByText('Developer Changed')).toBeNull();

    fireEvent.click(screen.getByText('🚀 Apply Selected Changes'));
    await settle();
    expect(screen.getByText('Applying Updates...')).toBeTruthy();
    expect(screen.getByTestId('compare-log').textContent).not.toContain('✓');
    await act(async () => applied.resolve({ success: true, message: 'ok', applied: 3, backup_ids: ['nl_radio_1'] }));
    await settle();
    const result = screen.getByTestId('apply-result');
    expect(result.textContent).toContain('Update Complete!');
    expect(result.textContent).toContain('nl_radio updated successfully');
    expect(result.textContent).toContain('Backup saved: nl_radio_1');
    expect(screen.queryByTestId('comparison')).toBeNull();

    fireEvent.click(screen.getByText('Start New Update'));
    await settle();
    expect(document.getElementById('tut-upload')).not.toBeNull();
    expect(screen.queryByTestId('compare-log')).toBeNull();
  });

  it.each<[string, () => void, string]>([
    ['not a ZIP', () => native.analyze_zip.mockRejectedValue('Invalid ZIP file: invalid Zip archive: Could not find central directory end'), 'Invalid ZIP file: invalid Zip archive: Could not find central directory end'],
    ['the service is unreachable', () => service.check_registered_scripts.mockRejectedValue(new TypeError('Failed to fetch')), `Could not reach the Kestravon service at ${host_of(SERVICE_ENDPOINT)} — Failed to fetch`],
    ['no server folder', () => native.alien_analyze.mockRejectedValue('invalid args `serverPath` for command `alien_analyze`: invalid type: null'), 'invalid args `serverPath` for command `alien_analyze`: invalid type: null'],
  ])('a failure (%s) shows its text and the drop zone again', async (_, arrange, text) => {
    arrange();
    await mount();
    await drop('/dl/a.zip');
    expect(screen.getByRole('alert').textContent).toContain(text);
    expect(document.getElementById('tut-upload')).not.toBeNull();
    expect(screen.getByTestId('compare-log').textContent).toContain(`[Error] ${text}`);
    fireEvent.click(screen.getByLabelText('Dismiss'));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a new drop restarts the wizard; the late answer of the old run is dropped', async () => {
    const old = deferred<AlienComparison>();
    native.alien_analyze.mockReturnValueOnce(old.promise);
    await mount();
    await drop('/dl/old.zip');
    expect(screen.getByText('Comparing with server...')).toBeTruthy();
    native.analyze_zip.mockResolvedValueOnce({ ...ANALYSIS, zip_path: '/dl/new.zip', detected_script: 'fresh' });
    await drop('/dl/new.zip');
    expect(screen.getByTestId('comparison')).toBeTruthy();
    await act(async () => old.resolve({ ...COMPARISON, modified: [f('stale.lua')] }));
    await settle();
    expect(row('stale.lua')).toBeNull();
    expect(row('client/main.lua')).not.toBeNull();
    expect(screen.getByText('fresh')).toBeTruthy();
    expect(screen.getByTestId('compare-log').textContent).not.toContain('old.zip');
  });

  it('ignores other files, and takes only the first dropped path; the highlight follows over and leave', async () => {
    await mount();
    await act(async () => deliver({ type: 'drop', paths: ['/dl/notes.txt', '/dl/a.zip'], position: { x: 0, y: 0 } }));
    await act(async () => deliver({ type: 'drop', paths: ['/dl/folder'], position: { x: 0, y: 0 } }));
    expect(native.analyze_zip).not.toHaveBeenCalled();
    const zone = document.getElementById('tut-upload')!;
    await act(async () => deliver({ type: 'over', position: { x: 0, y: 0 } }));
    expect(zone.dataset.highlight).toBe('on');
    await act(async () => deliver({ type: 'enter', paths: [], position: { x: 0, y: 0 } }));
    expect(zone.dataset.highlight).toBe('on');
    await act(async () => deliver({ type: 'leave' }));
    expect(zone.dataset.highlight).toBe('off');
    await drop('/dl/UPDATE.ZIP');
    expect(native.analyze_zip).toHaveBeenCalledWith('/dl/UPDATE.ZIP');
  });

  it('opens the archive dialog from the drop zone', async () => {
    vi.mocked(dialogs.pick_archive).mockResolvedValue('/dl/picked.zip');
    await mount();
    fireEvent.click(document.getElementById('tut-upload')!);
    await settle();
    expect(native.analyze_zip).toHaveBeenCalledWith('/dl/picked.zip');
  });

  it('a rejected apply keeps the comparison and the choices', async () => {
    native.alien_apply.mockRejectedValue('Backup failed for nl_radio: Failed to create backup directory: Permission denied');
    await mount();
    await drop('/dl/a.zip');
    fireEvent.click(within(row('server/sync.lua')).getByText('Keep Mine'));
    expect(pressed('server/sync.lua')).toEqual(['Keep Mine']);
    fireEvent.click(screen.getByText('🚀 Apply Selected Changes'));
    await settle();
    expect(screen.getByRole('alert').textContent).toContain('Backup failed for nl_radio');
    expect(screen.getByTestId('comparison')).toBeTruthy();
    expect(pressed('server/sync.lua')).toEqual(['Keep Mine']);
    expect(screen.getByTestId('compare-log').textContent).toContain('✗ Apply error: Backup failed for nl_radio');
    expect(screen.getByText('🚀 Apply Selected Changes')).toBeTruthy();
  });

  it('refuses to apply an archive that changed since it was compared', async () => {
    await mount();
    await drop('/dl/a.zip');
    native.analyze_zip.mockResolvedValue({ ...ANALYSIS, detected_script: 'ox_target', resource_folders: ['ox_target'] });
    fireEvent.click(screen.getByText('🚀 Apply Selected Changes'));
    await settle();
    const text = 'The archive changed since it was compared. Drop it again to compare it anew.';
    expect(native.alien_apply).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toContain(text);
    expect(screen.getByTestId('compare-log').textContent).toContain(`✗ Apply error: ${text}`);
    expect(screen.getByTestId('compare-log').textContent).not.toContain('✓ Backup created');
    expect(screen.getByTestId('comparison')).toBeTruthy();
  });

  it('ignores a drop while applying', async () => {
    const applied = deferred<AlienApplyResult>();
    native.alien_apply.mockReturnValue(applied.promise);
    await mount();
    await drop('/dl/a.zip');
    fireEvent.click(screen.getByText('🚀 Apply Selected Changes'));
    await settle();
    await drop('/dl/b.zip');
    // Once for the comparison and once more before the apply: never for the drop.
    expect(native.analyze_zip.mock.calls).toEqual([['/dl/a.zip'], ['/dl/a.zip']]);
    await act(async () => applied.resolve({ success: false, message: 'Update completed with 1 errors. Backups: x', errors: ['a: denied'] }));
    await settle();
    expect(screen.getByTestId('apply-result').textContent).toContain('Update Failed');
    expect(screen.getByTestId('apply-result').textContent).toContain('Update completed with 1 errors. Backups: x');
    expect(screen.getByTestId('compare-log').textContent).toContain('[Error]   a: denied');
  });

  it('merges a file in the editor and sends the merged text with the apply', async () => {
    await mount();
    await drop('/dl/a.zip');
    fireEvent.click(row('config.lua'));
    expect(screen.getByTestId('merge-loading').textContent).toContain('Loading diff...');
    await settle();
    expect(native.read_config_diff).toHaveBeenCalledWith('/srv', '/dl/a.zip', 'config.lua');
    fireEvent.click(screen.getByText('Config.Volume = 0.5'));
    expect(screen.getByText(/1 changes · 1 accepting · 0 keeping/)).toBeTruthy();
    fireEvent.click(screen.getByText('✓ Apply Merge'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(pressed('config.lua')).toEqual([]);
    expect(screen.getByTestId('apply-summary').textContent).toContain('1 custom merge');
    fireEvent.click(screen.getByText('🚀 Apply Selected Changes'));
    await settle();
    expect(native.alien_apply).toHaveBeenCalledWith({
      serverPath: '/srv',
      zipPath: '/dl/a.zip',
      selectedFiles: ['client/main.lua', 'server/sync.lua', 'client/presets.lua', 'client/channels.lua', 'config.lua'],
      mergedConfigs: { 'config.lua': "Config = {}\nConfig.Volume = 0.5\nConfig.Locale = 'en'" },
      resourceFolders: ['nl_radio'],
    });
    expect(screen.getByTestId('compare-log').textContent).toContain('config.lua → custom merge applied');
  });

  it('closes the editor without storing anything on Cancel, ✕ and the backdrop', async () => {
    await mount();
    await drop('/dl/a.zip');
    for (const close of [() => screen.getByText('Cancel'), () => screen.getByLabelText('Close'), () => screen.getByTestId('merge-backdrop')]) {
      fireEvent.click(row('config.lua'));
      await settle();
      fireEvent.click(screen.getByText('Config.Volume = 0.5'));
      fireEvent.click(close());
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(pressed('config.lua')).toEqual(['Keep Mine']);
    }
  });

  it.each<[string, string]>([
    ['Binary file - cannot display diff', 'Binary file — cannot display diff. This file will be auto-replaced.'],
    ['Cannot locate script on server for path: client/main.lua', 'Failed to load diff: Cannot locate script on server for path: client/main.lua'],
  ])('an editor that cannot load (%s) shows the banner and changes no choice', async (error, text) => {
    native.read_config_diff.mockRejectedValue(error);
    await mount();
    await drop('/dl/a.zip');
    fireEvent.click(within(row('client/main.lua')).getByText('👁 View Diff'));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByTestId('merge-loading')).toBeNull();
    expect(screen.getByRole('alert').textContent).toContain(text);
    expect(pressed('client/main.lua')).toEqual(['✓ Accept']);
    expect(console.error).toHaveBeenCalledWith('[MergeEditor]', error);
  });

  it('section toggles act on their own section and survive "Start New Update"', async () => {
    await mount();
    await drop('/dl/a.zip');
    const section = (key: string) => document.querySelector(`[data-section="${key}"]`) as HTMLElement;
    expect(section('new_files').textContent).toContain('client/presets.lua');
    expect(section('escrow').textContent).not.toContain('automatically replaced');
    fireEvent.click(within(section('escrow')).getByText('Escrow Protected — Auto Replace'));
    fireEvent.click(within(section('new_files')).getByText('New Files'));
    expect(section('escrow').textContent).toContain('These files are encrypted by the developer and will be automatically replaced.');
    expect(section('new_files').textContent).not.toContain('client/presets.lua');
    expect(section('deleted').textContent).not.toContain('client/legacy_ui.lua');
    fireEvent.click(screen.getByText('🚀 Apply Selected Changes'));
    await settle();
    fireEvent.click(screen.getByText('Start New Update'));
    await drop('/dl/a.zip');
    expect(section('escrow').textContent).toContain('automatically replaced');
    expect(section('new_files').textContent).not.toContain('client/presets.lua');
  });

  it('the foldable section headers work by keyboard and say whether they are open', async () => {
    await mount();
    await drop('/dl/a.zip');
    const headers = screen.getAllByRole('button', { expanded: false }).concat(screen.getAllByRole('button', { expanded: true }));
    const state = () => Object.fromEntries([...document.querySelectorAll<HTMLElement>('[data-section] [aria-expanded]')]
      .map((h) => [h.closest<HTMLElement>('[data-section]')!.dataset.section, `${h.tabIndex}:${h.getAttribute('aria-expanded')}`]));
    expect(headers).toHaveLength(3);
    expect(state()).toEqual({ new_files: '0:true', escrow: '0:false', deleted: '0:false' });
    const header = (key: string) => document.querySelector<HTMLElement>(`[data-section="${key}"] [aria-expanded]`)!;
    fireEvent.keyDown(header('escrow'), { key: 'Enter' });
    fireEvent.keyDown(header('deleted'), { key: ' ' });
    fireEvent.keyDown(header('new_files'), { key: 'Enter' });
    expect(state()).toEqual({ new_files: '0:false', escrow: '0:true', deleted: '0:true' });
    expect(document.querySelector('[data-section="deleted"]')!.textContent).toContain('client/legacy_ui.lua');
  });

  it('renders names with markup as text', async () => {
    native.alien_analyze.mockResolvedValue({ ...COMPARISON, modified: [f('<img src=x onerror=alert(1)>.lua')], new_resources: ['<b>bold</b>'] });
    await mount();
    await drop('/dl/a.zip');
    expect(document.querySelector('img')).toBeNull();
    expect(document.querySelector('[data-section] b')).toBeNull();
    expect(screen.getByText('<img src=x onerror=alert(1)>.lua')).toBeTruthy();
    expect(screen.getByText('<b>bold</b>/')).toBeTruthy();
  });

  it('removes its drag-and-drop listener when left', async () => {
    const view = await mount();
    view.unmount();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });
});
