import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as client from '../service/client';
import * as opener from '../native/opener';
import type { AgentVersionInfo } from '../service/types';
import { AppShell } from './AppShell';
import { NavigationTable, is_active_item } from './navigation';
import { TOUR_DONE_KEY } from '../logic/tour_flag';
import type { ScreenProps } from '../screens/types';

vi.mock('../service/client', async (original) => ({
  ...(await original<typeof import('../service/client')>()),
  check_service_health: vi.fn(),
  fetch_web_scripts: vi.fn(),
  fetch_web_manifests: vi.fn(),
  fetch_partners: vi.fn(),
  fetch_agent_version: vi.fn(),
}));
vi.mock('../native/opener', () => ({ open_url: vi.fn(), open_url_or: vi.fn(), open_service_url_or: vi.fn() }));
// Screens that show what the shell hands them.
vi.mock('../screens/registry', async (original) => {
  const real = await original<typeof import('../screens/registry')>();
  const probe = (title: string) => (props: ScreenProps) => (
    <div>
      <h1>{title}</h1>
      <p data-testid="props">
        {`navigate:${typeof props.navigate} partners:${props.partners?.map((p) => p.name).join(',') ?? '-'} ` +
          `catalogue:${props.catalogue?.length ?? '-'}`}
      </p>
      {props.navigate && <button onClick={() => props.navigate!('diff')}>open diff</button>}
    </div>
  );
  const screens = Object.fromEntries(
    Object.entries(real.SCREENS).map(([id, spec]) => [id, { ...spec, component: probe(spec.title) }]),
  ) as typeof real.SCREENS;
  return { ...real, SCREENS: screens, screen_of: (id: string) => (id in screens ? screens[id as keyof typeof screens] : undefined) };
});

const mocked = vi.mocked(client);
const shown_notifications: { title: string; options: NotificationOptions | undefined }[] = [];

class FakeNotification {
  static permission = 'default';
  static requestPermission = vi.fn(async () => 'granted');
  constructor(title: string, options?: NotificationOptions) {
    shown_notifications.push({ title, options });
  }
}

/** Lets pending promises and timers due by then run. */
const settle = (ms = 0) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});

async function mount() {
  const view = render(<AppShell />);
  await settle();
  return view;
}

const heading = () => screen.getByRole('heading', { level: 1 }).textContent;

beforeEach(() => {
  vi.useFakeTimers();
  shown_notifications.length = 0;
  vi.stubGlobal('Notification', FakeNotification);
  localStorage.setItem(TOUR_DONE_KEY, '1');
  mocked.check_service_health.mockResolvedValue({ online: true });
  mocked.fetch_web_scripts.mockResolvedValue([]);
  mocked.fetch_web_manifests.mockResolvedValue([]);
  mocked.fetch_partners.mockResolvedValue([]);
  mocked.fetch_agent_version.mockResolvedValue({ version: '2.2.3' });
});

afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
  localStorage.clear();
  vi.clearAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('navigation', () => {
  it('lists every item with its element id, and groups as separators', async () => {
    const { container } = await mount();
    const items = NavigationTable.filter((e) => e.kind === 'item');
    for (const item of items) {
      const button = container.querySelector(`#tut-nav-${item.id}`);
      expect(button?.textContent).toContain(item.label);
    }
    expect(container.querySelectorAll('nav button')).toHaveLength(9);
    expect(heading()).toBe('Dashboard');
    expect(container.querySelector('#tut-nav-dash')?.getAttribute('aria-current')).toBe('page');
  });

  it('switches screens, remounting only when the id changes', async () => {
    const { container } = await mount();
    const first = container.querySelector('[data-screen]');
    fireEvent.click(container.querySelector('#tut-nav-dash')!);
    await settle();
    expect(container.querySelector('[data-screen]')).toBe(first);

    fireEvent.click(container.querySelector('#tut-nav-backups')!);
    await settle();
    expect(heading()).toBe('Backups');
    expect(container.querySelector('[data-screen]')).not.toBe(first);
    expect(container.querySelector('#tut-nav-backups')?.getAttribute('aria-current')).toBe('page');
    expect(container.querySelector('#tut-nav-dash')?.getAttribute('aria-current')).toBeNull();
  });

  it('hands navigation to the navigating screens only; a screen can open the file diff', async () => {
    const { container } = await mount();
    expect(screen.getByTestId('props').textContent).toContain('navigate:function');
    fireEvent.click(screen.getByText('open diff'));
    await settle();
    expect(heading()).toBe('File Diff');
    expect(container.querySelector('#tut-nav-scripts')?.getAttribute('aria-current')).toBe('page');
    fireEvent.click(container.querySelector('#tut-nav-settings')!);
    await settle();
    expect(screen.getByTestId('props').textContent).toContain('navigate:undefined');
  });

  it('keeps Scripts lit while the file diff is open', () => {
    expect(is_active_item('scripts', 'diff')).toBe(true);
    expect(is_active_item('scripts', 'scripts')).toBe(true);
    expect(is_active_item('dash', 'diff')).toBe(false);
    expect(is_active_item('updates', 'scripts')).toBe(false);
  });

  it('shows the version in the title bar', async () => {
    await mount();
    expect(screen.getByTestId('title-bar').textContent).toContain('Kestravon Agent v2.2.3');
  });
});

describe('update banner', () => {
  const banner = () => screen.queryByTestId('update-banner');

  it.each<[string, AgentVersionInfo, boolean]>([
    ['a newer release', { version: '2.3.0' }, true],
    ['an older release', { version: '2.1.0' }, true],
    ['our own release', { version: '2.2.3' }, false],
    ['no version', {}, false],
  ])('%s', async (_, reply, shown) => {
    mocked.fetch_agent_version.mockResolvedValue(reply);
    await mount();
    expect(banner() !== null).toBe(shown);
  });

  it('shows the changelog or the fallback line', async () => {
    mocked.fetch_agent_version.mockResolvedValue({ version: '3.0.0', changelog: '' });
    await mount();
    expect(banner()?.textContent).toContain('Kestravon v3.0.0 Available');
    expect(banner()?.textContent).toContain('New features and improvements');
  });

  it('notifies only when the banner appears, not while it stays', async () => {
    mocked.fetch_agent_version.mockResolvedValue({ version: '3.0.0', changelog: 'Faster' });
    await mount();
    expect(shown_notifications).toEqual([
      { title: 'Kestravon Update Available', options: { body: 'v3.0.0 is available. Faster', icon: '/logo.png' } },
    ]);
    await settle(60_000);
    await settle(60_000);
    expect(mocked.fetch_agent_version).toHaveBeenCalledTimes(3);
    expect(shown_notifications).toHaveLength(1);

    mocked.fetch_agent_version.mockResolvedValue({});
    await settle(60_000);
    expect(banner()).toBeNull();

    mocked.fetch_agent_version.mockResolvedValue({ version: '3.0.1' });
    await settle(60_000);
    expect(banner()?.textContent).toContain('v3.0.1');
    expect(shown_notifications).toHaveLength(2);
  });

  it('keeps the banner when a check fails, and ignores a refused notification', async () => {
    FakeNotification.requestPermission.mockResolvedValueOnce('denied');
    mocked.fetch_agent_version.mockResolvedValue({ version: '3.0.0' });
    await mount();
    expect(shown_notifications).toHaveLength(0);
    mocked.fetch_agent_version.mockRejectedValue(new SyntaxError('not JSON'));
    await settle(60_000);
    expect(banner()).not.toBeNull();
  });

  it('shows the notification when the permission is already granted, whatever a new request would answer', async () => {
    FakeNotification.permission = 'granted';
    FakeNotification.requestPermission.mockResolvedValueOnce('denied');
    mocked.fetch_agent_version.mockResolvedValue({ version: '3.0.0' });
    try {
      await mount();
    } finally {
      FakeNotification.permission = 'default';
    }
    expect(shown_notifications.map((n) => n.title)).toEqual(['Kestravon Update Available']);
  });

  it('renders service texts as text, never as markup', async () => {
    mocked.fetch_agent_version.mockResolvedValue({ version: '<b>9</b>', changelog: '<img src=x onerror="alert(1)">' });
    await mount();
    expect(banner()?.querySelector('b, img')).toBeNull();
    expect(banner()?.textContent).toContain('<img src=x onerror="alert(1)">');
  });

  // The service's release address goes under the web-only rule, the
  // installer address the program builds under the opener's own.
  it.each<[string, AgentVersionInfo, 'open_service_url_or' | 'open_url_or', string]>([
    ['the release address', { version: '3.0.0', download_url: 'https://dl.example/k.exe' }, 'open_service_url_or',
      'https://dl.example/k.exe'],
    ['a mail address of the service', { version: '3.0.0', download_url: 'mailto:x@example.com?attach=/etc/shadow' },
      'open_service_url_or', 'mailto:x@example.com?attach=/etc/shadow'],
    ['the default installer when it names none', { version: '3.0.0', download_url: '' }, 'open_url_or',
      client.default_installer_url('3.0.0')],
  ])('Download Update opens %s, falling back to the downloads page', async (_, reply, through, address) => {
    mocked.fetch_agent_version.mockResolvedValue(reply);
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await mount();
    fireEvent.click(screen.getByText('Download Update'));
    expect(vi.mocked(opener[through === 'open_url_or' ? 'open_service_url_or' : 'open_url_or'])).not.toHaveBeenCalled();
    const [opened, fallback] = vi.mocked(opener[through]).mock.calls[0]!;
    expect(opened).toBe(address);
    fallback();
    expect(open).toHaveBeenCalledWith(client.downloads_page_url());
  });
});

describe('service sync', () => {
  it('asks for health, then the three lists, at once and every 60 seconds', async () => {
    await mount();
    expect(mocked.check_service_health).toHaveBeenCalledTimes(1);
    expect(mocked.fetch_web_scripts).toHaveBeenCalledTimes(1);
    expect(mocked.fetch_web_manifests).toHaveBeenCalledTimes(1);
    expect(mocked.fetch_partners).toHaveBeenCalledTimes(1);
    await settle(59_999);
    expect(mocked.check_service_health).toHaveBeenCalledTimes(1);
    await settle(1);
    expect(mocked.check_service_health).toHaveBeenCalledTimes(2);
    expect(mocked.fetch_partners).toHaveBeenCalledTimes(2);
  });

  it('hands the lists to the Developers screen and follows each replacement', async () => {
    mocked.fetch_partners.mockResolvedValue([{ name: 'Amberforge' }]);
    mocked.fetch_web_scripts.mockResolvedValue([{ slug: 'a' }, { slug: 'b' }]);
    const { container } = await mount();
    fireEvent.click(container.querySelector('#tut-nav-devs')!);
    await settle();
    expect(screen.getByTestId('props').textContent).toBe('navigate:undefined partners:Amberforge catalogue:2');
    mocked.fetch_partners.mockRejectedValue(new Error('Failed to fetch partners'));
    await settle(60_000);
    expect(screen.getByTestId('props').textContent).toBe('navigate:undefined partners: catalogue:2');
  });

  it('survives failing lists', async () => {
    mocked.fetch_web_scripts.mockRejectedValue(new Error('Failed to fetch scripts'));
    mocked.fetch_partners.mockRejectedValue(new TypeError('Failed to fetch'));
    await mount();
    await settle(60_000);
    expect(heading()).toBe('Dashboard');
  });
});

describe('first-run tour', () => {
  it.each<[string, () => void, boolean]>([
    ['shows without the completion mark', () => localStorage.removeItem(TOUR_DONE_KEY), true],
    ['stays hidden with any value', () => localStorage.setItem(TOUR_DONE_KEY, ''), false],
    [
      'stays hidden when storage is disabled',
      () => {
        vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
          throw new DOMException('denied', 'SecurityError');
        });
      },
      false,
    ],
  ])('%s', async (_, arrange, shown) => {
    arrange();
    const { container } = await mount();
    expect(container.querySelector('#kv-tour') !== null).toBe(shown);
  });

  it('hides for good once completed', async () => {
    localStorage.removeItem(TOUR_DONE_KEY);
    const { container } = await mount();
    fireEvent.click(screen.getByText('Skip tutorial'));
    await settle();
    expect(container.querySelector('#kv-tour')).toBeNull();
    expect(localStorage.getItem(TOUR_DONE_KEY)).not.toBeNull();
  });
});
