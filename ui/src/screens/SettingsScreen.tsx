// The four settings, each saved as soon as it changes, and the update check.
import { useEffect, useRef, useState } from 'preact/hooks';
import { APP_VERSION, SERVICE_ENDPOINT, host_of } from '../build_settings';
import { default_backup_folder } from '../logic/backups';
import { failure_text } from '../logic/failure';
import {
  INITIAL_SETTINGS,
  backup_location,
  default_backup_path,
  fewer_backups,
  more_backups,
  offers_default,
  server_path_text,
  toggle_auto_backup,
  update_check_failure,
  update_check_outcome,
  with_backup_path,
  with_server_path,
  type SettingsChange,
} from '../logic/settings';
import { get_config, save_config } from '../native/commands';
import { pick_server_folder } from '../native/dialogs';
import { machine_folders } from '../native/facts';
import { open_service_url, open_url } from '../native/opener';
import type { AppConfig } from '../native/types';
import { downloads_page_url, fetch_agent_version } from '../service/client';
import { palette } from '../theme/palette';
import { Badge } from '../widgets/Badge';
import { Button } from '../widgets/Button';
import { ScreenTitle } from './ScreenTitle';
import { SettingRow, Stepper, Switch, ValueBox } from './SettingControls';

export const SAVED_BADGE_MS = 1500;

async function check_for_updates(): Promise<void> {
  const service_host = host_of(SERVICE_ENDPOINT);
  try {
    const outcome = update_check_outcome(await fetch_agent_version(), APP_VERSION, downloads_page_url(), service_host);
    if (outcome.kind === 'offer') {
      if (window.confirm(outcome.question)) await (outcome.from_service ? open_service_url : open_url)(outcome.address);
    } else {
      window.alert(outcome.message);
    }
  } catch {
    window.alert(update_check_failure(service_host).message);
  }
}

export function SettingsScreen() {
  const [shown, set_shown] = useState<AppConfig>(INITIAL_SETTINGS);
  const [saved, set_saved] = useState(false);
  const [loading, set_loading] = useState(true);
  const current = useRef(shown);
  current.current = shown;
  const mounted = useRef(true);

  useEffect(() => {
    void (async () => {
      try {
        const config = await get_config();
        if (config) set_shown(config);
      } catch (failure) {
        console.warn('[Settings]', failure_text(failure));
      }
      set_loading(false);
    })();
    return () => {
      mounted.current = false;
    };
  }, []);

  const change = async (how: SettingsChange) => {
    const next = how(current.current);
    if (next === null) return;
    current.current = next;
    set_shown(next);
    try {
      await save_config(next);
      set_saved(true);
      setTimeout(() => {
        if (mounted.current) set_saved(false);
      }, SAVED_BADGE_MS);
    } catch (failure) {
      console.error('[Settings]', failure_text(failure));
    }
  };

  const pick_into = async (field: (path: string) => SettingsChange) => {
    const folder = await pick_server_folder();
    if (folder !== null) await change(field(folder));
  };

  if (loading) return <div style={{ textAlign: 'center', padding: 40, color: palette.t3 }}>Loading...</div>;

  const location = backup_location(shown.backup_path, default_backup_folder(machine_folders()));
  return (
    <div>
      <ScreenTitle title="Settings">Configure your Kestravon agent</ScreenTitle>
      <SettingRow
        id="tut-serverpath"
        title="Server Resources"
        description={
          <>
            {'Select your '}
            <code style={{ color: palette.ac, fontSize: 10 }}>resources</code>
            {' folder directly (e.g. txData/MyServer/resources)'}
          </>
        }
      >
        <ValueBox colour={palette.ac2}>{server_path_text(shown.server_path)}</ValueBox>
        <Button size="sm" variant="ghost" onClick={() => void pick_into(with_server_path)}>Change</Button>
      </SettingRow>
      <SettingRow title="Auto-Backup" description="Create backup before every update">
        <Switch on={shown.auto_backup} onToggle={() => void change(toggle_auto_backup)} />
      </SettingRow>
      <SettingRow title="Max Backups" description="Maximum backup snapshots to keep">
        <Stepper value={shown.max_backups} onLess={() => void change(fewer_backups)} onMore={() => void change(more_backups)} />
      </SettingRow>
      <SettingRow title="Backup Location" description="Where to store pre-update backups">
        <ValueBox
          colour={location.is_default ? palette.t3 : palette.ac2}
          title={location.tooltip}
          style={{ maxWidth: 280, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', overflowWrap: 'normal' }}
        >
          {location.text}
        </ValueBox>
        {offers_default(shown.backup_path) && (
          <Button size="sm" variant="ghost" onClick={() => void change(default_backup_path)}>Default</Button>
        )}
        <Button size="sm" variant="ghost" onClick={() => void pick_into(with_backup_path)}>Change</Button>
      </SettingRow>
      <div style={{ marginTop: 20, paddingTop: 16, borderTop: `1px solid ${palette.b0}`, fontSize: 11, color: palette.t3 }}>
        <div>{`Kestravon Agent v${APP_VERSION} · Build 2026.03.28`}</div>
        <a
          href="#"
          onClick={(event) => {
            event.preventDefault();
            void check_for_updates();
          }}
          style={{ color: palette.ac, textDecoration: 'none' }}
        >
          Check for updates
        </a>
      </div>
      {saved && (
        <div style={{ marginTop: 8 }}>
          <Badge colour={palette.ok}>Settings saved</Badge>
        </div>
      )}
    </div>
  );
}
