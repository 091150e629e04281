// The wizard's terminal: time-stamped lines of every step, kept scrolled to the end.
import { memo } from 'preact/compat';
import { useEffect, useRef } from 'preact/hooks';
import { LOG_COLOURS, type LogLine } from '../../logic/compare_log';
import { animation } from '../../theme/animation';
import { palette } from '../../theme/palette';
import { WindowedRows } from '../../widgets/WindowedRows';

const LINE_HEIGHT_ESTIMATE = 19;
const LINE_OVERSCAN = 400;

const Line = memo(({ line }: { line: LogLine }) => (
  <div style={{ whiteSpace: 'pre-wrap', wordBreak: 'break-all' }}>
    <span style={{ color: palette.t3 }}>{`[${line.t}]`}</span>{' '}
    <b style={{ color: palette[LOG_COLOURS[line.ty]] }}>{`[${line.label}]`}</b>{' '}
    <span style={{ color: line.ty === 'dim' ? palette.t3 : palette.t1 }}>{line.msg}</span>
  </div>
));

export function CompareLog({ log, live }: { log: readonly LogLine[]; live: boolean }) {
  const body = useRef<HTMLDivElement>(null);
  useEffect(() => {
    let frame = 0;
    const to_end = () => {
      const element = body.current;
      if (element) element.scrollTop = element.scrollHeight;
    };
    const timer = setTimeout(() => {
      to_end();
      // The last lines are drawn (and measured) only once scrolled to: settle there.
      frame = requestAnimationFrame(() => (frame = requestAnimationFrame(to_end)));
    }, 50);
    return () => {
      clearTimeout(timer);
      cancelAnimationFrame(frame);
    };
  }, [log.length]);
  return (
    <div
      data-testid="compare-log"
      style={{
        background: palette.bg1,
        border: `1px solid ${palette.b0}`,
        borderRadius: palette.r2,
        marginBottom: 16,
        overflow: 'hidden',
      }}
    >
      <div
        style={{
          display: 'flex',
          alignItems: 'center',
          gap: 8,
          padding: '8px 14px',
          background: palette.bg3,
          borderBottom: `1px solid ${palette.b0}`,
        }}
      >
        <span
          style={{
            width: 7,
            height: 7,
            borderRadius: '50%',
            background: palette.ok,
            animation: live ? animation('kv-pulse', '1.2s ease-in-out infinite') : 'none',
          }}
        />
        <span style={{ fontFamily: palette.fm, fontSize: 11, color: palette.t3, flex: 1 }}>Kestravon Terminal</span>
        <span style={{ fontSize: 10, fontWeight: 700, color: live ? palette.ok : palette.t3 }}>{live ? 'Live' : 'Complete'}</span>
      </div>
      <div ref={body} style={{ maxHeight: 180, overflowY: 'auto', padding: '8px 14px', fontFamily: palette.fm, fontSize: 11, lineHeight: 1.7 }}>
        <WindowedRows
          count={log.length}
          estimate={LINE_HEIGHT_ESTIMATE}
          overscan={LINE_OVERSCAN}
          block={(start, end) => log.slice(start, end).map((line, i) => <Line key={start + i} line={line} />)}
        />
      </div>
    </div>
  );
}
