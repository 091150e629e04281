// The tour's steps, in order. The bodies are fixed markup written here; the
// one outside text in them, the asset portal's host, is escaped first.
import { ASSET_PORTAL, host_of } from '../build_settings';
import type { ScreenId } from '../screens/types';
import { escape_html } from './tour';

export interface TutorialStep {
  /** Id of the element to light. */
  target: string;
  /** The screen to switch to first. */
  screen: ScreenId;
  title: string;
  /** Fixed markup, rendered as markup. */
  body: string;
  tip?: string;
}

export function tutorial_steps(portal_host: string): readonly TutorialStep[] {
  return [
    {
      target: 'tut-serverpath',
      screen: 'settings',
      title: 'Set Your Server Path',
      body: 'First, tell Kestravon where your FiveM server lives. Click <strong>Change</strong> and select your <code>resources</code> folder.',
      tip: 'Usually inside your txData directory, e.g. C:\\txData\\MyServer\\resources',
    },
    {
      target: 'tut-rescan',
      screen: 'dash',
      title: 'Scan Your Server',
      body: 'Hit <strong>Rescan Server</strong> to detect all installed scripts. Kestravon identifies every resource, detects frameworks (ESX, QBCore), and checks partner registration.',
      tip: 'The agent auto-scans on startup. Use this button to refresh after installing new scripts.',
    },
    {
      target: 'tut-stats',
      screen: 'dash',
      title: 'Your Dashboard',
      body:
        'The Dashboard gives you an instant overview:<br/><br/>' +
        "• <strong style='color:#34d399'>Scripts</strong> — total detected on your server<br/>" +
        "• <strong style='color:#3b8cf5'>Updates</strong> — new versions available<br/>" +
        "• <strong style='color:#fb923c'>Conflicts</strong> — need your attention<br/>" +
        "• <strong style='color:#8b5cf6'>Partners</strong> — registered developers",
    },
    {
      target: 'tut-nav-scripts',
      screen: 'scripts',
      title: 'Scripts Library',
      body:
        'Every resource on your server with its status:<br/><br/>' +
        "<span style='color:#34d399'>●</span> <strong>Up to date</strong> — latest version<br/>" +
        "<span style='color:#3b8cf5'>●</span> <strong>Update</strong> — new version ready<br/>" +
        "<span style='color:#f59e0b'>●</span> <strong>Behind</strong> — multiple versions behind<br/>" +
        "<span style='color:#ef4444'>●</span> <strong>Conflicts</strong> — needs review",
    },
    {
      target: 'tut-nav-updates',
      screen: 'updates',
      title: 'Update Manifests',
      body: 'When developers publish a new version, a <strong>manifest</strong> appears here — version number, changelog, and which files changed.',
      tip: 'Manifests also warn you about SQL migrations that need to be run.',
    },
    {
      target: 'tut-upload',
      screen: 'portal',
      title: 'Portal CFX — The Core',
      body:
        '<strong>This is where the magic happens:</strong><br/><br/>1. Download ZIP from <strong>' +
        escape_html(portal_host) +
        '</strong><br/>2. Drag & drop it here<br/>3. Kestravon compares every file<br/>4. Choose Accept, Keep Mine, or Merge<br/>5. One click to apply with auto-backup',
    },
    {
      target: 'tut-nav-backups',
      screen: 'backups',
      title: 'Automatic Backups',
      body: 'Every update creates a <strong>full backup</strong> before making changes. Something wrong? <strong>Restore with one click</strong>.',
      tip: 'Configure maximum backups in Settings.',
    },
  ];
}

/** The steps of this build, naming its asset portal's host. */
export const TutorialSteps: readonly TutorialStep[] = tutorial_steps(host_of(ASSET_PORTAL));
