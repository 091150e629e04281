// The outcome of the last action, until it is closed or replaced.
import { BORDER_TINT, palette, tint } from '../theme/palette';

export type MessageKind = 'ok' | 'error';

export interface Message {
  kind: MessageKind;
  text: string;
}

export function MessageBar({ message, onClose }: { message: Message; onClose: () => void }) {
  const colour = message.kind === 'ok' ? palette.ok : palette.er;
  return (
    <div
      role={message.kind === 'ok' ? 'status' : 'alert'}
      style={{
        display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 8,
        padding: '8px 14px', borderRadius: 8, marginBottom: 12, fontSize: 12,
        background: message.kind === 'ok' ? palette.okD : palette.erD,
        color: colour, border: `1px solid ${tint(colour, BORDER_TINT)}`,
      }}
    >
      <span style={{ overflowWrap: 'anywhere' }}>{message.text}</span>
      <button
        type="button"
        aria-label="Close message"
        onClick={onClose}
        style={{ background: 'none', border: 'none', color: palette.t3, cursor: 'pointer', fontSize: 12, flexShrink: 0 }}
      >
        ✕
      </button>
    </div>
  );
}
