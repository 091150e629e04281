// The archive drop zone: highlighted while something is dragged over it; a click opens the archive dialog.
import { useState } from 'preact/hooks';
import { palette } from '../../theme/palette';

interface DropZoneProps {
  highlight: boolean;
  portal_host: string;
  on_highlight: (on: boolean) => void;
  on_pick: () => void;
}

export function DropZone({ highlight, portal_host, on_highlight, on_pick }: DropZoneProps) {
  const [hovered, set_hovered] = useState(false);
  const lifted = hovered && !highlight;
  const border = highlight ? palette.ok : lifted ? palette.ac : palette.b1;
  const drag = (on: boolean) => (e: DragEvent) => {
    e.preventDefault();
    on_highlight(on);
  };
  return (
    <div
      id="tut-upload"
      role="button"
      tabIndex={0}
      onClick={on_pick}
      onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && on_pick()}
      onMouseEnter={() => set_hovered(true)}
      onMouseLeave={() => set_hovered(false)}
      onDragEnter={drag(true)}
      onDragOver={drag(true)}
      onDragLeave={drag(false)}
      onDrop={drag(false)}
      data-highlight={highlight ? 'on' : 'off'}
      style={{
        border: `2px dashed ${border}`,
        borderRadius: palette.r3,
        background: highlight ? `${palette.ok}0d` : palette.bg2,
        padding: '56px 24px',
        textAlign: 'center',
        cursor: 'pointer',
        transition: 'border-color .15s, transform .15s, background .15s',
        transform: lifted ? 'translateY(-2px)' : 'none',
        marginBottom: 16,
      }}
    >
      <div style={{ fontSize: 52, lineHeight: 1, marginBottom: 14 }}>📦</div>
      <div style={{ fontSize: 16, fontWeight: 700, color: palette.t0, marginBottom: 6 }}>Drop ZIP file here to compare</div>
      <div style={{ fontSize: 12, color: palette.t3 }}>
        {`Download from ${portal_host} → drop here → agent handles the rest`}
      </div>
    </div>
  );
}
