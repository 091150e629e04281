// The service's partner developers, as the shell's service sync last delivered them.
import { partner_cards } from '../logic/partners';
import { partner_logo_url } from '../service/client';
import { palette } from '../theme/palette';
import { Card } from '../widgets/Card';
import type { ScreenProps } from './types';
import { PartnerCardView } from './PartnerCardView';
import { ScreenTitle } from './ScreenTitle';

export function DevelopersScreen({ partners = [], catalogue = [] }: ScreenProps) {
  const cards = partner_cards(partners, catalogue, partner_logo_url);
  return (
    <div>
      <ScreenTitle title="Developers">Partner developers registered with Kestravon</ScreenTitle>
      {cards.length === 0 ? (
        <Card style={{ padding: 40, textAlign: 'center' }}>
          <div style={{ fontSize: 15, fontWeight: 700, color: palette.t1 }}>No developers loaded</div>
          <div style={{ fontSize: 12, color: palette.t3, marginTop: 4 }}>Partner data will sync when API is connected</div>
        </Card>
      ) : (
        cards.map((card, i) => <PartnerCardView key={`${i}:${card.name}`} card={card} />)
      )}
    </div>
  );
}
