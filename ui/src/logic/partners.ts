// The Developers screen's cards, one per partner of the service sync.
import type { PartnerRecord, WebScript } from '../service/types';
import { vendor_colour } from './vendor_colors';

export interface PartnerCard {
  name: string;
  /** The first character of the name, shown when there is no logo. */
  initial: string;
  colour: string;
  premium: boolean;
  logo: string | null;
  discord: string | null;
  script_count: number;
}

/** One card per partner, in the partner list's order; scripts counted by exact `partner_name`. */
export function partner_cards(
  partners: readonly PartnerRecord[],
  catalogue: readonly WebScript[],
  logo_address: (partner: PartnerRecord) => string | null,
): PartnerCard[] {
  const counts = new Map<string, number>();
  for (const script of catalogue) {
    if (script.partner_name !== undefined) counts.set(script.partner_name, (counts.get(script.partner_name) ?? 0) + 1);
  }
  return partners.map((partner) => {
    const name = partner.name ?? '';
    return {
      name,
      initial: Array.from(name)[0] ?? '',
      colour: vendor_colour(partner.name),
      premium: partner.tier === 'premium',
      logo: partner.logo_url ? logo_address(partner) : null,
      discord: partner.discord_invite ? partner.discord_invite : null,
      script_count: partner.name === undefined ? 0 : counts.get(partner.name) ?? 0,
    };
  });
}
