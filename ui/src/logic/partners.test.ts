import { describe, expect, it } from 'vitest';
import type { PartnerRecord } from '../service/types';
import { partner_cards } from './partners';

const logo = (p: PartnerRecord) => `L/${p.logo_url}`;

describe('partner_cards', () => {
  const catalogue = [
    { slug: 'a', partner_name: 'Nordlys Scripts' },
    { slug: 'b', partner_name: 'Nordlys Scripts' },
    { slug: 'c', partner_name: 'nordlys scripts' },
    { slug: 'd', partner_name: 'Nordlys Scripts ' },
    { slug: 'e' },
    { slug: 'f', partner_name: 'Acme' },
  ];

  it.each<[string, PartnerRecord, Partial<ReturnType<typeof partner_cards>[number]>]>([
    ['a known premium partner with a logo', { name: 'Nordlys Scripts', tier: 'premium', logo_url: '/logos/n.svg', discord_invite: 'https://discord.gg/n' },
      { colour: '#3b82f6', premium: true, logo: 'L//logos/n.svg', discord: 'https://discord.gg/n', script_count: 2, initial: 'N' }],
    ['an unknown name gets the fallback colour; any other tier is regular', { name: 'Acme', tier: 'Premium' },
      { colour: '#6480a8', premium: false, logo: null, discord: null, script_count: 1 }],
    ['an empty logo and invite', { name: 'Nobody', tier: 'regular', logo_url: '', discord_invite: '' },
      { logo: null, discord: null, script_count: 0, initial: 'N' }],
    ['a name starting with an emoji keeps the whole character', { name: '🦊 Fox' }, { initial: '🦊' }],
    ['a partner without a name', {}, { name: '', initial: '', script_count: 0, colour: '#6480a8' }],
  ])('%s', (_, partner, expected) => {
    const [card] = partner_cards([partner], catalogue, logo);
    expect(card).toMatchObject(expected);
  });

  it('keeps the partner list order', () => {
    const cards = partner_cards([{ name: 'B' }, { name: 'A' }], [], logo);
    expect(cards.map((c) => c.name)).toEqual(['B', 'A']);
  });
});
