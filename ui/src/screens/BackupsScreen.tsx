// The backups of the backup store, newest first, each restored or deleted on request.
import { useCallback, useEffect, useState } from 'preact/hooks';
import {
  backup_word,
  default_backup_folder,
  delete_failed_message,
  delete_question,
  deleted_message,
  listed_backups,
  restore_failed_message,
  restored_message,
  rollback_question,
} from '../logic/backups';
import { failure_text } from '../logic/failure';
import { format_size } from '../logic/sizes';
import { delete_backup, list_backups, restore_backup } from '../native/commands';
import { machine_folders } from '../native/facts';
import type { BackupInfo } from '../native/types';
import { palette } from '../theme/palette';
import { Card } from '../widgets/Card';
import { NoteBox } from '../widgets/NoteBox';
import { BackupRow } from './BackupRow';
import { MessageBar, type Message } from './MessageBar';
import { ScreenTitle } from './ScreenTitle';

export function BackupsScreen() {
  const [backups, set_backups] = useState<BackupInfo[]>([]);
  const [total, set_total] = useState(0);
  const [loading, set_loading] = useState(true);
  const [restoring, set_restoring] = useState<string | null>(null);
  const [deleting, set_deleting] = useState<string | null>(null);
  const [message, set_message] = useState<Message | null>(null);

  const load = useCallback(async () => {
    set_loading(true);
    try {
      const shown = listed_backups(await list_backups(null));
      if (shown) {
        set_backups(shown.backups);
        set_total(shown.total);
      }
    } catch (failure) {
      console.error('[Backups]', failure_text(failure));
    }
    set_loading(false);
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const rollback = async (backup: BackupInfo) => {
    if (!window.confirm(rollback_question(backup))) return;
    set_restoring(backup.id);
    try {
      await restore_backup(backup.id);
      set_message({ kind: 'ok', text: restored_message(backup) });
    } catch (failure) {
      set_message({ kind: 'error', text: restore_failed_message(failure) });
    }
    set_restoring(null);
  };

  const remove = async (backup: BackupInfo) => {
    if (!window.confirm(delete_question(backup.id))) return;
    set_deleting(backup.id);
    try {
      await delete_backup(backup.id);
      set_message({ kind: 'ok', text: deleted_message(backup.id) });
      await load();
    } catch (failure) {
      set_message({ kind: 'error', text: delete_failed_message(failure) });
    }
    set_deleting(null);
  };

  if (loading) {
    return <div style={{ textAlign: 'center', padding: 40, color: palette.t2 }}>Loading backups...</div>;
  }

  const strong = (text: string) => <b style={{ color: palette.t0 }}>{text}</b>;
  return (
    <div>
      <ScreenTitle title="Backups">Automatic backups created before every update</ScreenTitle>
      <NoteBox colour={palette.ok}>
        <b style={{ color: palette.ok }}>Backups:</b>
        {' Kestravon creates a full backup before each update. Click '}<b>Rollback</b>
        {' to instantly restore a previous state. Total: '}{strong(format_size(total))}{' across '}
        {strong(String(backups.length))}{` ${backup_word(backups.length)}`}.
      </NoteBox>
      {message && <MessageBar message={message} onClose={() => set_message(null)} />}
      {backups.length === 0 ? (
        <Card style={{ padding: 40, textAlign: 'center' }}>
          <div style={{ fontSize: 15, fontWeight: 700, color: palette.t1 }}>No Backups Yet</div>
          <div style={{ fontSize: 13, color: palette.t3, marginTop: 6 }}>
            Backup history will appear here once you start updating scripts.
          </div>
        </Card>
      ) : (
        <>
          {backups.map((backup, i) => (
            <BackupRow
              key={`${backup.id}:${i}`}
              backup={backup}
              restoring={restoring === backup.id}
              deleting={deleting === backup.id}
              onRollback={() => void rollback(backup)}
              onDelete={() => void remove(backup)}
            />
          ))}
          <div style={{ fontSize: 11, color: palette.t3, marginTop: 12 }}>
            {'Backups stored in: '}
            <StoredIn />
          </div>
        </>
      )}
    </div>
  );
}

/**
 * The default backup folder (the line does not follow a chosen folder), whole:
 * the line has room to wrap it.
 */
function StoredIn() {
  const folder = default_backup_folder(machine_folders(), Number.POSITIVE_INFINITY);
  return (
    <code title={folder.tooltip} style={{ fontSize: 10, overflowWrap: 'anywhere' }}>
      {folder.text}
    </code>
  );
}
