import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppShell } from './AppShell';
import { TOUR_DONE_KEY } from '../logic/tour_flag';

vi.mock('../service/client', async (original) => ({
  ...(await original<typeof import('../service/client')>()),
  check_service_health: vi.fn(async () => ({ online: true })),
  fetch_web_scripts: vi.fn(async () => []),
  fetch_web_manifests: vi.fn(async () => []),
  fetch_partners: vi.fn(async () => []),
  fetch_agent_version: vi.fn(async () => ({ version: '2.2.3' })),
}));
// The Dashboard fails to render; Backups renders.
vi.mock('../screens/registry', async (original) => {
  const real = await original<typeof import('../screens/registry')>();
  const broken = () => {
    throw new Error('entries is not iterable');
  };
  const screens = {
    ...real.SCREENS,
    dash: { ...real.SCREENS.dash, component: broken },
    backups: { ...real.SCREENS.backups, component: () => <h1>Backups</h1> },
  };
  return { ...real, SCREENS: screens, screen_of: (id: string) => screens[id as keyof typeof screens] };
});

beforeEach(() => {
  localStorage.setItem(TOUR_DONE_KEY, '1');
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('a screen that fails to render', () => {
  it('shows its failure in its place, and the sidebar still leads elsewhere', async () => {
    const { container } = render(<AppShell />);
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toBe('This screen could not be shown' + 'entries is not iterable');
    expect(container.querySelector('nav')).toBeTruthy();
    fireEvent.click(container.querySelector('#tut-nav-backups')!);
    await act(async () => {});
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Backups');
  });
});
