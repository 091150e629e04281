// The parts of the Settings rows: the row itself, a value box, the switch and the stepper.
import type { ComponentChildren, JSX } from 'preact';
import { palette } from '../theme/palette';

export function SettingRow({ id, title, description, children }: {
  id?: string; title: string; description: ComponentChildren; children: ComponentChildren;
}) {
  return (
    <div
      id={id}
      data-testid="setting-row"
      style={{
        display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 16,
        padding: '14px 0', borderBottom: `1px solid ${palette.b0}`,
      }}
    >
      <div style={{ minWidth: 0 }}>
        <div style={{ fontSize: 13, fontWeight: 600, color: palette.t0 }}>{title}</div>
        <div style={{ fontSize: 11, color: palette.t3 }}>{description}</div>
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, minWidth: 0 }}>{children}</div>
    </div>
  );
}

export function ValueBox({ children, colour, title, style }: {
  children: ComponentChildren; colour: string; title?: string; style?: JSX.CSSProperties;
}) {
  return (
    <span
      data-testid="value-box"
      title={title}
      style={{
        fontFamily: palette.fm, fontSize: 11, color: colour, background: palette.bg1, padding: '6px 12px',
        borderRadius: 6, border: `1px solid ${palette.b0}`, overflowWrap: 'anywhere', display: 'inline-block', ...style,
      }}
    >
      {children}
    </span>
  );
}

export function Switch({ on, onToggle }: { on: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label="Auto-Backup"
      onClick={onToggle}
      style={{
        position: 'relative', width: 36, height: 20, borderRadius: 10, border: 'none', cursor: 'pointer',
        background: on ? palette.ac : palette.bg4, transition: 'background .2s',
      }}
    >
      <span
        style={{
          position: 'absolute', top: 2, left: on ? 18 : 2, width: 16, height: 16, borderRadius: '50%',
          background: '#fff', transition: 'left .2s',
        }}
      />
    </button>
  );
}

const step_button: JSX.CSSProperties = {
  width: 26, height: 26, borderRadius: 6, background: palette.bg4, border: `1px solid ${palette.b0}`,
  color: palette.t0, fontSize: 14, fontWeight: 700, cursor: 'pointer', fontFamily: palette.f,
};

export function Stepper({ value, onLess, onMore }: { value: number; onLess: () => void; onMore: () => void }) {
  return (
    <>
      <button type="button" aria-label="Fewer backups" style={step_button} onClick={onLess}>-</button>
      <span
        data-testid="max-backups"
        style={{ fontFamily: palette.fm, fontSize: 14, fontWeight: 700, minWidth: 24, textAlign: 'center', color: palette.t0 }}
      >
        {value}
      </span>
      <button type="button" aria-label="More backups" style={step_button} onClick={onMore}>+</button>
    </>
  );
}
