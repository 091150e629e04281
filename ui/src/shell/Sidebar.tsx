// The sidebar: the product name and the navigation list.
import { palette } from '../theme/palette';
import { NavigationTable, is_active_item, type ScreenId } from './navigation';

export interface SidebarProps {
  current: ScreenId;
  navigate: (id: ScreenId) => void;
}

export function Sidebar({ current, navigate }: SidebarProps) {
  return (
    <nav
      style={{
        width: 200, flexShrink: 0, background: palette.bg2, borderRight: `1px solid ${palette.b0}`,
        paddingTop: 38, display: 'flex', flexDirection: 'column',
      }}
    >
      <div style={{ textAlign: 'center', padding: '16px 10px' }}>
        <div
          style={{
            fontSize: 18, fontWeight: 900, letterSpacing: '-0.03em', background: palette.acG,
            WebkitBackgroundClip: 'text', backgroundClip: 'text', WebkitTextFillColor: 'transparent',
          }}
        >
          Kestravon
        </div>
        <div
          style={{
            fontSize: 8, fontWeight: 700, letterSpacing: '0.14em', textTransform: 'uppercase',
            color: palette.ac2, marginTop: 1,
          }}
        >
          Script Manager
        </div>
      </div>
      <div style={{ flex: 1, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 2, padding: '0 10px' }}>
        {NavigationTable.map((entry) =>
          entry.kind === 'group' ? (
            <div key={`group-${entry.name}`} style={{ height: 1, background: palette.b0, margin: '6px 12px' }} />
          ) : (
            <NavItem key={entry.id} {...entry} active={is_active_item(entry.id, current)} navigate={navigate} />
          ),
        )}
      </div>
    </nav>
  );
}

interface NavItemProps {
  id: ScreenId;
  label: string;
  emoji: string;
  active: boolean;
  navigate: (id: ScreenId) => void;
}

function NavItem({ id, label, emoji, active, navigate }: NavItemProps) {
  return (
    <button
      id={`tut-nav-${id}`}
      type="button"
      aria-current={active ? 'page' : undefined}
      onClick={() => navigate(id)}
      style={{
        width: '100%', padding: '9px 12px', borderRadius: 7, border: 'none',
        borderLeft: `2px solid ${active ? palette.ac : 'transparent'}`,
        background: active ? 'rgba(59,140,245,.08)' : 'none', color: active ? palette.ac : palette.t2,
        fontWeight: active ? 700 : 400, fontFamily: palette.f, fontSize: 12.5, textAlign: 'left',
        display: 'flex', alignItems: 'center', gap: 9, cursor: 'pointer', transition: 'all .15s',
      }}
    >
      <span style={{ width: 16, height: 16, fontSize: 13, display: 'inline-flex', alignItems: 'center', justifyContent: 'center' }}>
        {emoji}
      </span>
      {label}
    </button>
  );
}
