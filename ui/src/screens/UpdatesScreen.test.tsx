import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import * as commands from '../native/commands';
import * as opener from '../native/opener';
import * as client from '../service/client';
import { CATALOGUE, MANIFESTS, SERVER } from './screen_fixtures';
import { UpdatesScreen } from './UpdatesScreen';

vi.mock('../native/commands');
vi.mock('../native/opener');
vi.mock('../service/client');

const native = vi.mocked(commands);
const service = vi.mocked(client);

const settle = () => act(async () => {
  await new Promise((resolve) => setTimeout(resolve, 0));
});

const panels = () => screen.queryAllByTestId('update-panel');

async function mount() {
  const navigate = vi.fn();
  render(<UpdatesScreen navigate={navigate} />);
  await settle();
  return navigate;
}

let console_error: MockInstance<typeof console.error>;

beforeEach(() => {
  console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
  native.get_config.mockResolvedValue({ server_path: '/srv', backup_path: null, auto_backup: true, max_backups: 10 });
  native.scan_resources.mockResolvedValue(SERVER);
  service.fetch_web_scripts.mockResolvedValue(CATALOGUE);
  service.fetch_web_manifests.mockResolvedValue(MANIFESTS);
  vi.mocked(opener.open_asset_portal).mockResolvedValue();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.clearAllMocks();
});

describe('Updates', () => {
  it('shows only "Loading updates..." until the scan is in', async () => {
    native.scan_resources.mockReturnValue(new Promise(() => {}));
    render(<UpdatesScreen navigate={vi.fn()} />);
    await settle();
    expect(document.body.textContent).toBe('Loading updates...');
  });

  it('lists the updates and chained scripts in list order with their newest manifest', async () => {
    await mount();
    expect(screen.getByText('3 scripts have new versions published by developers')).toBeTruthy();
    const [banking, heist, hud] = panels().map((p) => p.textContent ?? '');
    // The manifest is found by the slug, though the display name differs.
    expect(banking).toMatch(/^Amberforge Bankingby Amberforgev2\.0\.0 → v2\.1\.0Published .+Changelog:LoansATM screen⚠️ SQL Required/);
    expect(heist).toContain('Redshift HeistsPremiumby Redshiftv1.0 → v1.3');
    expect(heist).toContain('Changelog:Police alerts');
    expect(heist).not.toContain('SQL Required');
    expect(hud).toContain('by Unknown');
    expect(hud).toContain('No changelog provided');
    expect(panels()[2]!.querySelector('b:not(:first-child)')).toBeNull();
  });

  it('names the asset portal by its host and opens it through the opener', async () => {
    const navigate = await mount();
    expect(document.body.textContent).toContain('Download the ZIP from portal.cfx.re, then go to Portal CFX tab to compare and apply.');
    fireEvent.click(screen.getAllByText('Open portal.cfx.re ↗')[0]!);
    expect(opener.open_asset_portal).toHaveBeenCalledWith('https://portal.cfx.re');
    expect(navigate).not.toHaveBeenCalled();
    fireEvent.click(screen.getAllByText('Download & Update →')[1]!);
    expect(navigate.mock.calls).toEqual([['portal']]);
  });

  it('uses the singular for one script', async () => {
    service.fetch_web_manifests.mockResolvedValue([]);
    service.fetch_web_scripts.mockResolvedValue(CATALOGUE.slice(1, 2));
    await mount();
    expect(screen.getByText('1 script have new versions published by developers')).toBeTruthy();
    expect(panels()[0]!.textContent).toContain('No changelog provided');
  });

  it.each([
    ['no server folder', () => native.get_config.mockResolvedValue({ server_path: null, backup_path: null, auto_backup: true, max_backups: 10 }), false],
    ['a null scan', () => native.scan_resources.mockResolvedValue(null), false],
    ['a failing scan', () => native.scan_resources.mockRejectedValue('Resources folder not found'), true],
  ])('shows the all-up-to-date card for %s', async (_name, arrange, logged) => {
    arrange();
    await mount();
    expect(screen.getByText('0 scripts have new versions published by developers')).toBeTruthy();
    expect(screen.getByText('✅ All scripts are up to date!')).toBeTruthy();
    expect(console_error.mock.calls.some((call) => call[0] === '[Updates]')).toBe(logged);
  });

  it.each([
    ['the catalogue', () => service.fetch_web_scripts.mockRejectedValue(new TypeError('Load failed')), 'script catalogue', 0],
    ['the manifests', () => service.fetch_web_manifests.mockRejectedValue(new TypeError('Load failed')), 'list of published updates', 3],
  ])('says the service could not be reached when %s fails, never "up to date"', async (_name, arrange, what, count) => {
    arrange();
    await mount();
    const notice = screen.getByTestId('service-notice');
    expect(notice.textContent).toContain('Could not reach the Kestravon service');
    expect(notice.textContent).toContain(`The ${what} could not be read from 127.0.0.1:8790 (Load failed).`);
    expect(document.body.textContent).not.toContain('up to date');
    expect(panels()).toHaveLength(count);
  });

  it('loads again on "Try Again" and drops the notice once the service answers', async () => {
    service.fetch_web_scripts.mockRejectedValueOnce(new TypeError('Load failed'));
    await mount();
    fireEvent.click(screen.getByText('Try Again'));
    await settle();
    expect(native.scan_resources).toHaveBeenCalledTimes(2);
    expect(screen.queryByTestId('service-notice')).toBeNull();
    expect(panels()).toHaveLength(3);
  });
});
