import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import * as commands from './commands';
import { pick_archive, pick_server_folder, picked_path } from './dialogs';
import { listen_drag_drop } from './drag_drop';
import { invoke_direct, invoke_native } from './invoke';
import {
  open_asset_portal,
  open_partner_discord,
  open_service_url,
  open_service_url_or,
  open_url,
  open_url_or,
} from './opener';
import type { DragDropEvent, KestravonShell } from './types';

function fake_shell(overrides: Partial<KestravonShell> = {}) {
  const shell = {
    invoke: vi.fn(async (cmd: string) => ({ ran: cmd })),
    dialog: { open: vi.fn(async () => '/srv/fivem' as unknown) },
    opener: { open: vi.fn(async () => {}) },
    window: { onDragDrop: vi.fn(() => vi.fn()) },
    ...overrides,
  };
  window.__KESTRAVON__ = shell as unknown as KestravonShell;
  return shell;
}

let warn: MockInstance;
let error: MockInstance;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  delete window.__KESTRAVON__;
  vi.restoreAllMocks();
});

describe('command wrappers inside the window', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['get_config', () => commands.get_config(), 'get_config', {}],
    ['save_config', () => commands.save_config({ server_path: '/s', backup_path: null, auto_backup: true, max_backups: 10 }), 'save_config', { cfg: { server_path: '/s', backup_path: null, auto_backup: true, max_backups: 10 } }],
    ['validate_server_directory', () => commands.validate_server_directory('/s'), 'validate_server_directory', { path: '/s' }],
    ['scan_resources', () => commands.scan_resources('/s'), 'scan_resources', { serverPath: '/s' }],
    ['list_backups without a slug', () => commands.list_backups(), 'list_backups', { scriptSlug: null }],
    ['list_backups with a slug', () => commands.list_backups('radio'), 'list_backups', { scriptSlug: 'radio' }],
    ['restore_backup', () => commands.restore_backup('b1'), 'restore_backup', { backupId: 'b1' }],
    ['delete_backup', () => commands.delete_backup('b1'), 'delete_backup', { backupId: 'b1' }],
  ])('%s sends its camelCase arguments', async (_, call, cmd, args) => {
    const shell = fake_shell();
    await expect(call()).resolves.toEqual({ ran: cmd });
    expect(shell.invoke).toHaveBeenCalledWith(cmd, args);
  });

  it('a failing command rejects with its message, unchanged', async () => {
    fake_shell({ invoke: vi.fn(async () => Promise.reject('Backup not found: b1')) });
    await expect(commands.restore_backup('b1')).rejects.toBe('Backup not found: b1');
    await expect(invoke_direct('scan_conflicts', { serverPath: '/s' })).rejects.toBe('Backup not found: b1');
  });
});

describe('outside the window', () => {
  it('the wrappers yield null with a warning naming the command', async () => {
    await expect(commands.get_config()).resolves.toBeNull();
    await expect(invoke_native('scan_resources', { serverPath: '/s' })).resolves.toBeNull();
    expect(warn).toHaveBeenCalledTimes(2);
    expect(String(warn.mock.calls[1]![0])).toMatch(/scan_resources.*unavailable.*browser mode/);
  });

  it('the direct call fails', async () => {
    await expect(invoke_direct('scan_conflicts')).rejects.toMatch(/scan_conflicts/);
  });

  it('the folder picker yields null with a warning', async () => {
    await expect(pick_server_folder()).resolves.toBeNull();
    expect(String(warn.mock.calls[0]![0])).toMatch(/dialog is unavailable/);
  });

  it('the archive picker yields null and logs', async () => {
    await expect(pick_archive()).resolves.toBeNull();
    expect(error).toHaveBeenCalled();
  });

  it('the opener and the drag-and-drop listener fail', async () => {
    await expect(open_url('https://example.com')).rejects.toThrow();
    await expect(listen_drag_drop(() => {})).rejects.toThrow();
  });
});

describe('dialogs', () => {
  it('the folder picker asks for one folder with its title', async () => {
    const shell = fake_shell();
    await expect(pick_server_folder()).resolves.toBe('/srv/fivem');
    expect(shell.dialog.open).toHaveBeenCalledWith({ directory: true, title: 'Select FiveM Server Directory' });
  });

  it('a cancelled or failing folder picker yields null', async () => {
    fake_shell({ dialog: { open: vi.fn(async () => null) } });
    await expect(pick_server_folder()).resolves.toBeNull();
    fake_shell({ dialog: { open: vi.fn(async () => Promise.reject('bad options')) } });
    await expect(pick_server_folder()).resolves.toBeNull();
  });

  it('the archive picker filters ZIP files', async () => {
    const shell = fake_shell({ dialog: { open: vi.fn(async () => '/tmp/a.zip') } });
    await expect(pick_archive()).resolves.toBe('/tmp/a.zip');
    expect(shell.dialog.open).toHaveBeenCalledWith({ filters: [{ name: 'ZIP', extensions: ['zip'] }] });
  });

  it.each<[unknown, unknown]>([
    ['/a.zip', '/a.zip'],
    [{ path: '/b.zip' }, '/b.zip'],
    [{ path: '' }, { path: '' }],
    [null, null],
  ])('picked_path(%j)', (reply, path) => {
    expect(picked_path(reply)).toEqual(path);
  });

  it('an archive reply with a path object gives the path; a cancel gives null', async () => {
    fake_shell({ dialog: { open: vi.fn(async () => ({ path: '/c.zip' })) } });
    await expect(pick_archive()).resolves.toBe('/c.zip');
    fake_shell({ dialog: { open: vi.fn(async () => null) } });
    await expect(pick_archive()).resolves.toBeNull();
  });
});

describe('opener', () => {
  it('runs the fallback only when the opener refuses', async () => {
    const fallback = vi.fn();
    fake_shell();
    await open_url_or('https://example.com', fallback);
    expect(fallback).not.toHaveBeenCalled();
    fake_shell({ opener: { open: vi.fn(async () => Promise.reject('refused')) } });
    await open_url_or('file:///etc/passwd', fallback);
    expect(fallback).toHaveBeenCalledTimes(1);
  });
});

describe('addresses from the service', () => {
  // Each refused before the shell sees it; the shell's own patterns would let a mailto: or tel: through.
  it.each<[string, string]>([
    ['a mail address that attaches a local file', 'mailto:x@example.com?attach=/etc/shadow'],
    ['a file address', 'file:///etc/passwd'],
    ['a telephone address', 'tel:+441234'],
    ['a web address cut by a NUL', 'https://discord.gg/x\u0000mailto:x@example.com'],
    ['a web address split by a line break', 'https://discord.gg/x\nfile:///etc/passwd'],
  ])('%s is refused', async (_, address) => {
    const shell = fake_shell();
    const fallback = vi.fn();
    await expect(open_service_url(address)).rejects.toThrow('Only http:// and https:// addresses from the service are opened');
    await open_service_url_or(address, fallback);
    await open_partner_discord(address);
    expect(fallback).toHaveBeenCalledTimes(1);
    expect(shell.opener.open).not.toHaveBeenCalled();
  });

  it('a web address goes to the opener, whose refusal still reaches the caller', async () => {
    const shell = fake_shell();
    await open_service_url('https://discord.gg/x');
    await open_service_url('http://127.0.0.1:8790/downloads');
    expect(vi.mocked(shell.opener.open).mock.calls).toEqual([['https://discord.gg/x'], ['http://127.0.0.1:8790/downloads']]);
    fake_shell({ opener: { open: vi.fn(async () => Promise.reject('refused')) } });
    await expect(open_service_url('https://discord.gg/x')).rejects.toBe('refused');
  });

  it('the program\'s own addresses keep the opener\'s rules', async () => {
    const shell = fake_shell();
    await open_url('mailto:owner@example.com');
    expect(vi.mocked(shell.opener.open).mock.calls).toEqual([['mailto:owner@example.com']]);
  });
});

describe('opener callers', () => {
  it('the portal link falls back to a new window; the Discord button to nothing', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await open_asset_portal('https://portal.example');
    await open_partner_discord('https://discord.gg/x');
    expect(open).toHaveBeenCalledTimes(1);
    expect(open).toHaveBeenCalledWith('https://portal.example', '_blank');
    const shell = fake_shell();
    await open_asset_portal('https://portal.example');
    await open_partner_discord('https://discord.gg/x');
    expect(vi.mocked(shell.opener.open).mock.calls).toEqual([['https://portal.example'], ['https://discord.gg/x']]);
    expect(open).toHaveBeenCalledTimes(1);
  });
});

describe('drag and drop', () => {
  it('passes the events through and removes the listener', async () => {
    const unlisten = vi.fn();
    let deliver: (event: DragDropEvent) => void = () => {};
    fake_shell({
      window: {
        onDragDrop: vi.fn((listener: (event: DragDropEvent) => void) => {
          deliver = listener;
          return unlisten;
        }),
      },
    });
    const seen: DragDropEvent[] = [];
    const remove = await listen_drag_drop((event) => seen.push(event));
    deliver({ type: 'drop', paths: ['/tmp/a.zip'], position: { x: 1, y: 2 } });
    deliver({ type: 'leave' });
    expect(seen).toEqual([{ type: 'drop', paths: ['/tmp/a.zip'], position: { x: 1, y: 2 } }, { type: 'leave' }]);
    remove();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });
});
