import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as native from '../native/conflicts';
import type { ConflictEntry } from '../native/types';
import { ConflictsScreen } from './ConflictsScreen';

vi.mock('../native/conflicts', () => ({
  read_config_direct: vi.fn(),
  scan_conflicts: vi.fn(),
  resolve_conflict: vi.fn(),
}));

const mocked = vi.mocked(native);

function entry(rel_path: string, original_content: string, new_content: string, script_slug = 'nl_radio'): ConflictEntry {
  return {
    diff_count: 0, rel_path, script_slug, original_content, new_content,
    original_path: `/srv/resources/${script_slug}/${rel_path}`,
    new_path: `/srv/resources/${script_slug}/${rel_path}.kestravon-new`,
    original_size: original_content.length, new_size: new_content.length,
  };
}

// Six differences, at every other line.
const SIX_LOCAL = ['a', 'L0', 'b', 'L1', 'c', 'L2', 'd', 'L3', 'e', 'L4', 'f', 'L5'].join('\n');
const SIX_THEIRS = ['a', 'T0', 'b', 'T1', 'c', 'T2', 'd', 'T3', 'e', 'T4', 'f', 'T5'].join('\n');

let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
  mocked.read_config_direct.mockResolvedValue({ server_path: '/srv', backup_path: null, auto_backup: true, max_backups: 10 });
});
afterEach(() => {
  cleanup();
  vi.resetAllMocks();
  vi.restoreAllMocks();
});

function list(...conflicts: ConflictEntry[]) {
  mocked.scan_conflicts.mockResolvedValueOnce({ conflicts, total: conflicts.length });
}

async function mount() {
  const view = render(<ConflictsScreen />);
  await screen.findByRole('heading', { name: 'Conflicts' }).catch(() => screen.findByText('✅ No Conflicts'));
  return view;
}

/** The cell of a difference: left ("mine") or right ("theirs") of its row. */
function cell(container: Element, diff: number, side: 'mine' | 'theirs') {
  return container.querySelector<HTMLElement>(`[data-d="${diff}"][data-s="${side}"]`)!;
}

const button = (name: string) => screen.getByRole<HTMLButtonElement>('button', { name });

const toolbar = () => screen.getByTestId('conflict-editor').firstElementChild!.textContent!;

describe('loading', () => {
  it('shows the empty card when the settings have no server folder', async () => {
    mocked.read_config_direct.mockResolvedValue({ server_path: null, backup_path: null, auto_backup: true, max_backups: 10 });
    render(<ConflictsScreen />);
    expect(screen.getByText('Scanning for conflicts...')).toBeTruthy();
    await screen.findByText('✅ No Conflicts');
    expect(screen.getByText('0 config files need manual review')).toBeTruthy();
    expect(mocked.scan_conflicts).not.toHaveBeenCalled();
  });

  it('logs a failing scan under [Conflicts] and shows no notice', async () => {
    mocked.scan_conflicts.mockRejectedValueOnce('Resources folder not found');
    render(<ConflictsScreen />);
    await screen.findByText('✅ No Conflicts');
    expect(error).toHaveBeenCalledWith('[Conflicts]', 'Resources folder not found');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('opens the first block with every difference on mine', async () => {
    list(entry('config.lua', SIX_LOCAL, SIX_THEIRS), entry('shared/x.lua', 'p', 'q'));
    await mount();
    expect(screen.getByText('2 config files need manual review')).toBeTruthy();
    expect(screen.getAllByTestId('conflict-editor')).toHaveLength(1);
    expect(toolbar()).toMatch(/6 differences·6 keeping mine·0 accepting theirs/);
    expect(screen.getByText('6 diffs')).toBeTruthy();
    expect(screen.getByText('1 diff')).toBeTruthy();
  });

  it('renders texts from the files as text, never as markup', async () => {
    list(entry('config.lua', 'x = "<b id=evil>bold</b>"', '<img src=x onerror=alert(1)>'));
    const { container } = await mount();
    expect(container.querySelector('#evil')).toBeNull();
    expect(container.querySelector('[data-testid=conflict-rows] img')).toBeNull();
    expect(screen.getByText('x = "<b id=evil>bold</b>"', { exact: false })).toBeTruthy();
  });
});

describe('choices', () => {
  it('a Shift range runs from the anchor in either direction; Apply Merged sends the merged text', async () => {
    list(entry('config.lua', SIX_LOCAL, SIX_THEIRS));
    mocked.scan_conflicts.mockResolvedValueOnce({ conflicts: [], total: 0 });
    mocked.resolve_conflict.mockResolvedValueOnce('Merged content written — conflict resolved');
    const { container } = await mount();

    fireEvent.click(button('All Theirs'));
    fireEvent.click(cell(container, 2, 'theirs'));
    fireEvent.click(cell(container, 5, 'mine'), { shiftKey: true });
    expect(toolbar()).toMatch(/4 keeping mine·2 accepting theirs/);
    // From the anchor (5) back down to 3.
    fireEvent.click(cell(container, 3, 'theirs'), { shiftKey: true });
    expect(toolbar()).toMatch(/1 keeping mine·5 accepting theirs/);
    fireEvent.click(cell(container, 0, 'mine'));
    expect(toolbar()).toMatch(/2 keeping mine·4 accepting theirs/);
    expect([cell(container, 0, 'mine'), cell(container, 0, 'theirs')].map((c) => c.hasAttribute('data-chosen'))).toEqual([true, false]);
    expect(cell(container, 0, 'mine').textContent).toBe('✓L0');

    fireEvent.click(button('Apply Merged'));
    await screen.findByText('Merged content written — conflict resolved');
    expect(mocked.resolve_conflict).toHaveBeenCalledWith(
      '/srv/resources/nl_radio/config.lua', '/srv/resources/nl_radio/config.lua.kestravon-new', 'merge',
      ['a', 'L0', 'b', 'T1', 'c', 'L2', 'd', 'T3', 'e', 'T4', 'f', 'T5'].join('\n'),
    );
    expect(screen.getByText('✅ No Conflicts')).toBeTruthy();
  });

  it('works by keyboard: Enter and Space choose a line, with Shift a range; a closed header opens on Enter', async () => {
    list(entry('a.lua', SIX_LOCAL, SIX_THEIRS), entry('b.lua', SIX_LOCAL, SIX_THEIRS));
    const { container } = await mount();
    const c2 = cell(container, 2, 'theirs');
    expect([c2.getAttribute('role'), c2.tabIndex, c2.getAttribute('aria-pressed')]).toEqual(['button', 0, 'false']);
    // An unchanged line is no control.
    expect(container.querySelector('[data-row="0"] [tabindex]')).toBeNull();
    fireEvent.keyDown(c2, { key: 'Enter' });
    fireEvent.keyDown(cell(container, 4, 'theirs'), { key: ' ', shiftKey: true });
    expect(toolbar()).toMatch(/3 keeping mine·3 accepting theirs/);
    expect(cell(container, 3, 'theirs').getAttribute('aria-pressed')).toBe('true');
    fireEvent.keyDown(cell(container, 3, 'mine'), { key: 'Enter' });
    expect(toolbar()).toMatch(/4 keeping mine·2 accepting theirs/);

    const headers = screen.getAllByRole('button', { expanded: false });
    expect(headers).toHaveLength(1);
    expect(headers[0]!.tabIndex).toBe(0);
    // Enter on a button inside the header settles nothing and toggles nothing.
    fireEvent.keyDown(within(headers[0]!).getByText('Keep Mine'), { key: 'Enter' });
    expect(screen.getAllByRole('button', { expanded: true })).toHaveLength(1);
    fireEvent.keyDown(headers[0]!, { key: 'Enter' });
    expect(screen.getAllByRole('button', { expanded: true })[0]!.textContent).toContain('b.lua');
  });

  it('a Shift+Click in another conflict than the anchor sets only the clicked difference', async () => {
    list(entry('a.lua', SIX_LOCAL, SIX_THEIRS), entry('b.lua', SIX_LOCAL, SIX_THEIRS));
    const { container } = await mount();
    fireEvent.click(cell(container, 0, 'theirs'));
    fireEvent.click(screen.getAllByRole('button', { expanded: false })[0]!);
    expect(screen.getByText('b.lua.kestravon-new')).toBeTruthy();
    fireEvent.click(cell(container, 4, 'theirs'), { shiftKey: true });
    expect(toolbar()).toMatch(/5 keeping mine·1 accepting theirs/);
  });

  it('a Rescan starts the choices and the Shift range afresh', async () => {
    list(entry('config.lua', SIX_LOCAL, SIX_THEIRS));
    list(entry('config.lua', SIX_LOCAL, SIX_THEIRS));
    const { container } = await mount();
    fireEvent.click(cell(container, 1, 'theirs'));
    fireEvent.click(button('Rescan'));
    await screen.findByText('Shift+Click for range');
    expect(toolbar()).toMatch(/6 keeping mine·0 accepting theirs/);
    fireEvent.click(cell(container, 4, 'theirs'), { shiftKey: true });
    expect(toolbar()).toMatch(/5 keeping mine·1 accepting theirs/);
  });

  it('cells of equal lines do nothing', async () => {
    list(entry('config.lua', 'same\nx', 'same\ny'));
    const { container } = await mount();
    fireEvent.click(container.querySelector('[data-row="0"]')!.children[3]!);
    expect(toolbar()).toMatch(/1 keeping mine·0 accepting theirs/);
  });
});

describe('settling', () => {
  it('a failure keeps the notice, the list and the choices; the list is not reloaded', async () => {
    list(entry('config.lua', SIX_LOCAL, SIX_THEIRS));
    mocked.resolve_conflict.mockRejectedValueOnce('Failed to write merged content: Permission denied');
    const { container } = await mount();
    fireEvent.click(cell(container, 3, 'theirs'));
    fireEvent.click(button('Apply Merged'));
    const notice = await screen.findByRole('alert');
    expect(notice.textContent).toContain('Failed to write merged content: Permission denied');
    expect(mocked.scan_conflicts).toHaveBeenCalledTimes(1);
    expect(toolbar()).toMatch(/5 keeping mine·1 accepting theirs/);
    fireEvent.click(screen.getByLabelText('Close message'));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('after settling the last of the list, the new last one is open; the notice stays across loads', async () => {
    list(entry('a.lua', 'a', 'b'), entry('b.lua', 'a', 'b'), entry('c.lua', 'a', 'b'));
    list(entry('a.lua', 'a', 'b'), entry('b.lua', 'a', 'b'));
    mocked.resolve_conflict.mockResolvedValueOnce('Kept your version — conflict file removed');
    await mount();
    fireEvent.click(screen.getAllByRole('button', { expanded: false })[1]!);
    expect(screen.getByText('c.lua.kestravon-new')).toBeTruthy();
    fireEvent.click(button('Keep All Mine'));
    await screen.findByText('Kept your version — conflict file removed');
    expect(mocked.resolve_conflict).toHaveBeenCalledWith(
      '/srv/resources/nl_radio/c.lua', '/srv/resources/nl_radio/c.lua.kestravon-new', 'keep_mine', null,
    );
    expect(screen.getByText('b.lua.kestravon-new')).toBeTruthy();
    fireEvent.click(button('Rescan'));
    mocked.scan_conflicts.mockResolvedValueOnce({ conflicts: [], total: 0 });
    await screen.findByText('✅ No Conflicts');
    expect(screen.getByText('Kept your version — conflict file removed')).toBeTruthy();
  });

  it('the buttons of a closed block settle it without opening it, and are disabled while it settles', async () => {
    list(entry('a.lua', 'a', 'b'), entry('b.lua', 'a', 'b'));
    let finish: (text: string) => void = () => {};
    mocked.resolve_conflict.mockImplementationOnce(() => new Promise((resolve) => { finish = resolve; }));
    await mount();
    const accept = button('Accept New');
    fireEvent.click(accept);
    expect(screen.getByText('a.lua.kestravon-new')).toBeTruthy();
    expect(screen.queryByText('b.lua.kestravon-new')).toBeNull();
    expect(accept.disabled).toBe(true);
    expect(button('Apply Merged').disabled).toBe(false);
    expect(mocked.resolve_conflict).toHaveBeenCalledWith(
      '/srv/resources/nl_radio/b.lua', '/srv/resources/nl_radio/b.lua.kestravon-new', 'accept_new', null,
    );
    list(entry('a.lua', 'a', 'b'));
    await act(async () => finish('Accepted developer version — original replaced'));
    await screen.findByText('Accepted developer version — original replaced');
  });

  it.each([
    ['a missing local file', '(original file not found)', 'new', /no longer exists/],
    ['a binary file', 'old', '(binary or unreadable)', /binary or not UTF-8/],
  ])('%s offers no line merge but still settles', async (_, original, developer, reason) => {
    list(entry('config.lua', original, developer));
    mocked.scan_conflicts.mockResolvedValueOnce({ conflicts: [], total: 0 });
    mocked.resolve_conflict.mockResolvedValueOnce('Accepted developer version — original replaced');
    const { container } = await mount();
    expect(screen.getByTestId('merge-blocked').textContent).toMatch(reason);
    expect(screen.queryByRole('button', { name: 'Apply Merged' })).toBeNull();
    expect(container.querySelector('[data-d]')).toBeNull();
    fireEvent.click(button('Accept All New'));
    await waitFor(() => expect(mocked.resolve_conflict).toHaveBeenCalledWith(
      '/srv/resources/nl_radio/config.lua', '/srv/resources/nl_radio/config.lua.kestravon-new', 'accept_new', null,
    ));
  });
});
