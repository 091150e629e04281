import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as opener from '../native/opener';
import { API_BASE } from '../service/client';
import type { PartnerRecord, WebScript } from '../service/types';
import { DevelopersScreen } from './DevelopersScreen';

vi.mock('../native/opener', () => ({ open_partner_discord: vi.fn(async () => {}) }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const PARTNERS: PartnerRecord[] = [
  { name: 'Nordlys Scripts', tier: 'premium', logo_url: '/logos/nordlys.svg', discord_invite: 'https://discord.gg/n' },
  { name: 'Someone New', tier: 'regular', logo_url: '', discord_invite: '' },
];
const CATALOGUE: WebScript[] = [
  { slug: 'nl_radio', partner_name: 'Nordlys Scripts' },
  { slug: 'nl_phone', partner_name: 'Nordlys Scripts' },
];

const cards = () => screen.queryAllByTestId('partner-card');

describe('DevelopersScreen', () => {
  it('shows one card per partner with colour, tier, logo or initial, count and Discord', () => {
    render(<DevelopersScreen partners={PARTNERS} catalogue={CATALOGUE} />);
    const [nordlys, other] = cards();
    expect(nordlys!.style.borderLeft).toMatch(/#3b82f6|rgb\(59, 130, 246\)/);
    expect(nordlys!.textContent).toContain('Premium Partner');
    expect(nordlys!.textContent).toContain('2 scripts registered');
    expect(nordlys!.querySelector('img')!.getAttribute('src')).toBe(`${API_BASE}/logo/nordlys.svg`);
    fireEvent.click(screen.getByRole('button', { name: 'Discord' }));
    expect(opener.open_partner_discord).toHaveBeenCalledWith('https://discord.gg/n');

    expect(other!.style.borderLeft).toMatch(/#6480a8|rgb\(100, 128, 168\)/);
    expect(other!.textContent).toContain('Partner');
    expect(other!.textContent).not.toContain('Premium');
    expect(other!.textContent).toContain('0 scripts registered');
    expect(other!.querySelector('img')).toBeNull();
    expect(other!.textContent!.startsWith('S')).toBe(true);
    expect(other!.querySelector('button')).toBeNull();
  });

  it('a logo that fails to load falls back to the initial', () => {
    render(<DevelopersScreen partners={PARTNERS.slice(0, 1)} catalogue={[]} />);
    fireEvent.error(cards()[0]!.querySelector('img')!);
    expect(cards()[0]!.querySelector('img')).toBeNull();
    expect(cards()[0]!.textContent!.startsWith('N')).toBe(true);
  });

  it('follows the lists the shell replaces while it is open', () => {
    const view = render(<DevelopersScreen partners={[]} catalogue={[]} />);
    expect(screen.getByText('No developers loaded')).toBeTruthy();
    expect(screen.getByText('Partner data will sync when API is connected')).toBeTruthy();
    view.rerender(<DevelopersScreen partners={PARTNERS} catalogue={CATALOGUE} />);
    expect(cards()).toHaveLength(2);
    view.rerender(<DevelopersScreen partners={PARTNERS.slice(1)} catalogue={[]} />);
    expect(cards()).toHaveLength(1);
    expect(cards()[0]!.textContent).toContain('Someone New');
  });

  it('shows names from the service as text', () => {
    const { container } = render(<DevelopersScreen partners={[{ name: '<img id=evil src=x>' }]} catalogue={[]} />);
    expect(container.querySelector('#evil')).toBeNull();
    expect(cards()[0]!.textContent).toContain('<img id=evil src=x>');
  });
});
