// One partner: logo (or initial), name with tier, script count, Discord link.
import { useState } from 'preact/hooks';
import type { PartnerCard } from '../logic/partners';
import { open_partner_discord } from '../native/opener';
import { palette } from '../theme/palette';
import { Badge } from '../widgets/Badge';
import { Button } from '../widgets/Button';

function Logo({ card }: { card: PartnerCard }) {
  // A logo that cannot be loaded (refused, missing, not an image) shows the initial.
  const [failed, set_failed] = useState<string | null>(null);
  const logo = card.logo !== null && failed !== card.logo ? card.logo : null;
  return (
    <div
      style={{
        width: 44, height: 44, borderRadius: 10, background: palette.bg4, flexShrink: 0,
        display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 20, color: palette.t0,
      }}
    >
      {logo !== null ? (
        <img src={logo} alt="" width={40} height={40} onError={() => set_failed(logo)}
          style={{ width: 40, height: 40, borderRadius: 10, objectFit: 'cover' }} />
      ) : (
        card.initial
      )}
    </div>
  );
}

export function PartnerCardView({ card }: { card: PartnerCard }) {
  return (
    <div
      data-testid="partner-card"
      style={{
        display: 'flex', alignItems: 'center', gap: 14, marginBottom: 10, padding: 18, borderRadius: 12,
        background: palette.bg2, border: `1px solid ${palette.b0}`, borderLeft: `3px solid ${card.colour}`,
      }}
    >
      <Logo card={card} />
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, flexWrap: 'wrap' }}>
          <span style={{ fontSize: 15, fontWeight: 700, color: palette.t0, overflowWrap: 'anywhere' }}>{card.name}</span>
          {card.premium ? (
            <Badge colour={palette.ac2} filled>Premium Partner</Badge>
          ) : (
            <Badge colour={palette.t3}>Partner</Badge>
          )}
        </div>
        <div style={{ fontSize: 11, color: palette.t3, marginTop: 2 }}>{card.script_count} scripts registered</div>
      </div>
      {card.discord !== null && (
        <Button size="sm" variant="ghost" icon="discord" onClick={() => void open_partner_discord(card.discord!)}>
          Discord
        </Button>
      )}
    </div>
  );
}
