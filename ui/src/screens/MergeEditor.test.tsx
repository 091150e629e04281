import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as commands from '../native/compare_commands';
import type { ConfigDiff, EqualLine } from '../native/compare_types';
import { MergeEditor } from './MergeEditor';

vi.mock('../native/compare_commands', () => ({ read_settings: vi.fn(), read_config_diff: vi.fn() }));
const native = vi.mocked(commands);

const run = (n: number, from: number, name: string): EqualLine[] =>
  Array.from({ length: n }, (_, i) => ({ local_num: from + i, zip_num: from + i, text: `${name} ${from + i}` }));

const DIFF: ConfigDiff = {
  file_path: 'config.lua',
  local_line_count: 20,
  zip_line_count: 20,
  change_count: 2,
  operations: [
    { type: 'equal', lines: run(9, 1, 'head') },
    { type: 'replace', local_lines: [{ num: 10, text: 'Config.Volume = 0.8' }], zip_lines: [{ num: 10, text: 'Config.Volume = 0.5' }] },
    { type: 'equal', lines: run(8, 11, 'tail') },
    { type: 'insert', zip_lines: [{ num: 19, text: 'Config.New = true' }] },
  ],
};

const settle = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

async function open(props: Partial<Parameters<typeof MergeEditor>[0]> = {}) {
  const calls = { failed: vi.fn(), close: vi.fn(), apply: vi.fn() };
  render(
    <MergeEditor
      path="config.lua"
      archive_path="/dl/a.zip"
      developer_changed={false}
      on_failed={calls.failed}
      on_close={calls.close}
      on_apply={calls.apply}
      {...props}
    />,
  );
  await settle();
  return calls;
}

const rows = () => [...document.querySelectorAll('[data-row]')].map((r) => r.getAttribute('data-row'));
const footer = () => screen.getByText(/changes · /).textContent;

beforeEach(() => {
  native.read_settings.mockResolvedValue({ server_path: null, backup_path: null, auto_backup: true, max_backups: 10 });
  native.read_config_diff.mockResolvedValue(DIFF);
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('MergeEditor', () => {
  it('asks for the diff with the settings server folder, null included', async () => {
    await open();
    expect(native.read_config_diff).toHaveBeenCalledWith(null, '/dl/a.zip', 'config.lua');
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.queryByText('Developer Changed')).toBeNull();
  });

  it('folds a run of 9, shows one of 8 whole, and expands on a click', async () => {
    await open();
    expect(rows()).toEqual(['equal', 'equal', 'equal', 'collapse', 'equal', 'equal', 'equal', 'replace', ...Array(8).fill('equal'), 'insert']);
    expect(screen.getByText('— click to expand').parentElement!.textContent).toBe('⋯ 3 unchanged lines — click to expand');
    expect(screen.queryByText('head 5')).toBeNull();
    fireEvent.click(screen.getByText('— click to expand'));
    expect(screen.getAllByText('head 5')).toHaveLength(2);
    expect(rows().filter((r) => r === 'collapse')).toHaveLength(0);
  });

  it('filters by "Changes only" and by a search', async () => {
    await open();
    fireEvent.click(screen.getByLabelText('Changes only'));
    expect(rows()).toEqual(['replace', 'insert']);
    fireEvent.input(screen.getByPlaceholderText('Search...'), { target: { value: 'VOLUME' } });
    expect(rows()).toEqual(['replace']);
    fireEvent.click(screen.getByLabelText('Changes only'));
    fireEvent.input(screen.getByPlaceholderText('Search...'), { target: { value: 'head 5' } });
    expect(rows()).toEqual([]);
  });

  it('counts and merges by the choices, with Accept All New and Keep All Mine', async () => {
    const { apply } = await open({ developer_changed: true });
    expect(screen.getByText('Developer Changed')).toBeTruthy();
    expect(footer()).toBe('2 changes · 1 accepting · 1 keeping');
    fireEvent.click(screen.getByText('Accept All New'));
    expect(footer()).toBe('2 changes · 2 accepting · 0 keeping');
    fireEvent.click(screen.getByText('Config.New = true'));
    expect(footer()).toBe('2 changes · 1 accepting · 1 keeping');
    fireEvent.click(screen.getByText('Keep All Mine'));
    expect(footer()).toBe('2 changes · 0 accepting · 2 keeping');
    fireEvent.click(screen.getByText('✓ Apply Merge'));
    const lines = [...run(9, 1, 'head').map((l) => l.text), 'Config.Volume = 0.8', ...run(8, 11, 'tail').map((l) => l.text)];
    expect(apply).toHaveBeenCalledWith(lines.join('\n'));
  });

  it('works by keyboard alone: the changed sides and the fold are controls, Escape cancels', async () => {
    const { close, apply } = await open();
    const dialog = screen.getByRole('dialog');
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(dialog);
    const controls = [...dialog.querySelectorAll<HTMLElement>('[data-row] [tabindex="0"], [data-row][tabindex="0"]')];
    // The fold, both sides of the replaced line, and the new side of the insertion; no unchanged line.
    expect(controls.map((c) => `${c.closest('[data-row]')!.getAttribute('data-row')}:${c.getAttribute('aria-pressed')}`)).toEqual([
      'collapse:null', 'replace:true', 'replace:false', 'insert:true',
    ]);
    const [fold, local, zip, insert] = controls as [HTMLElement, HTMLElement, HTMLElement, HTMLElement];
    fireEvent.keyDown(zip, { key: 'Enter' });
    expect(footer()).toBe('2 changes · 2 accepting · 0 keeping');
    fireEvent.keyDown(insert, { key: ' ' });
    expect(footer()).toBe('2 changes · 1 accepting · 1 keeping');
    fireEvent.keyDown(local, { key: 'Enter' });
    fireEvent.keyDown(zip, { key: 'Enter' });
    fireEvent.keyDown(fold, { key: 'Enter' });
    expect(rows().filter((r) => r === 'collapse')).toHaveLength(0);
    fireEvent.click(screen.getByText('✓ Apply Merge'));
    expect(apply.mock.calls[0]![0]).toContain('Config.Volume = 0.5');
    expect(apply.mock.calls[0]![0]).not.toContain('Config.New = true');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(close).toHaveBeenCalledTimes(1);
  });

  it('a click on an unchanged row changes nothing', async () => {
    await open();
    fireEvent.click(screen.getAllByText('tail 11')[1]!);
    expect(footer()).toBe('2 changes · 1 accepting · 1 keeping');
  });
});
