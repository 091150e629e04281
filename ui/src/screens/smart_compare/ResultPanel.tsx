// The outcome of an apply, with the way back to the drop zone.
import type { AlienApplyResult } from '../../native/compare_types';
import { backup_created_count } from '../../logic/compare_log';
import { palette } from '../../theme/palette';
import { Button } from '../../widgets/Button';
import { StatCard } from '../../widgets/StatCard';

interface ResultProps {
  result: AlienApplyResult;
  script: string;
  kept_configs: number;
  escrow_count: number;
  on_restart: () => void;
}

export function ResultPanel({ result, script, kept_configs, escrow_count, on_restart }: ResultProps) {
  const ok = result.success === true;
  const colour = ok ? palette.ok : palette.er;
  return (
    <div
      data-testid="apply-result"
      style={{
        background: palette.bg2,
        border: `1px solid ${palette.b0}`,
        borderLeft: `4px solid ${colour}`,
        borderRadius: palette.r2,
        padding: '20px 22px',
        marginBottom: 16,
      }}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginBottom: 16 }}>
        <span style={{ fontSize: 28 }}>{ok ? '✅' : '❌'}</span>
        <div style={{ minWidth: 0 }}>
          <div style={{ fontSize: 17, fontWeight: 800, color: palette.t0 }}>{ok ? 'Update Complete!' : 'Update Failed'}</div>
          <div style={{ fontSize: 12, color: palette.t2, wordBreak: 'break-word' }}>
            {ok ? `${script} updated successfully` : (result.message ?? '')}
          </div>
        </div>
      </div>
      {ok && (
        <>
          <div style={{ display: 'flex', gap: 10, flexWrap: 'wrap', marginBottom: 12 }}>
            <StatCard label="Files Updated" value={result.applied ?? 0} colour={palette.ok} />
            <StatCard label="Configs Kept" value={kept_configs} colour={palette.wn} />
            <StatCard label="Escrow Replaced" value={escrow_count} colour={palette.pr} />
            <StatCard label="Backup Created" value={backup_created_count(result)} colour={palette.ac} />
          </div>
          {result.backup_ids && (
            <div style={{ fontSize: 11, color: palette.t3, marginBottom: 14, wordBreak: 'break-all' }}>
              Backup saved: <code style={{ color: palette.t1 }}>{result.backup_ids.join(', ')}</code>
            </div>
          )}
        </>
      )}
      <Button icon="refresh" onClick={on_restart}>
        Start New Update
      </Button>
    </div>
  );
}
