// One backup: which script and id, when and how large, and its two actions.
import { backup_row_details, backup_row_time } from '../logic/backups';
import type { BackupInfo } from '../native/types';
import { palette } from '../theme/palette';
import { Button } from '../widgets/Button';

export interface BackupRowProps {
  backup: BackupInfo;
  restoring: boolean;
  deleting: boolean;
  onRollback: () => void;
  onDelete: () => void;
}

export function BackupRow({ backup, restoring, deleting, onRollback, onDelete }: BackupRowProps) {
  return (
    <div
      data-testid="backup-row"
      style={{
        display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 12,
        background: palette.bg2, border: `1px solid ${palette.b0}`, borderRadius: 10,
        padding: '12px 16px', marginBottom: 8,
      }}
    >
      <div style={{ minWidth: 0 }}>
        <div style={{ fontFamily: palette.fm, fontSize: 12, fontWeight: 700, color: palette.t0, overflowWrap: 'anywhere' }}>
          {backup.script_slug}
        </div>
        <div style={{ fontFamily: palette.fm, fontSize: 11, color: palette.ac2, overflowWrap: 'anywhere' }}>{backup.id}</div>
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, flexShrink: 0 }}>
        <div style={{ textAlign: 'right', maxWidth: 360, overflowWrap: 'anywhere' }}>
          <div style={{ fontSize: 11, color: palette.t2 }}>{backup_row_time(backup.created_at)}</div>
          <div style={{ fontSize: 10, color: palette.t3 }}>{backup_row_details(backup)}</div>
        </div>
        <Button size="sm" variant="ghost" disabled={restoring} onClick={onRollback}>
          {restoring ? 'Restoring...' : 'Rollback'}
        </Button>
        <button
          type="button"
          title="Delete backup"
          disabled={deleting}
          onClick={onDelete}
          style={{
            fontSize: 12, padding: 4, color: palette.t3, background: 'none', border: 'none',
            cursor: deleting ? 'not-allowed' : 'pointer', opacity: deleting ? 0.35 : 1,
          }}
        >
          ✕
        </button>
      </div>
    </div>
  );
}
