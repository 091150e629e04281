// The wizard's two long runs, analysing an archive and applying the choices,
// as steps that report to the reducer. The commands and requests come in as
// dependencies, so the runs can be driven by tests.
import type { AppConfig } from '../native/types';
import type { AlienApplyArgs, AlienApplyResult, AlienComparison, ZipAnalysis } from '../native/compare_types';
import type { ArchiveNames, WebManifest, WebScript } from '../service/types';
import { ARCHIVE_CHANGED_TEXT, same_archive } from './archive_identity';
import { build_apply_selection, shown_summary } from './compare_choices';
import {
  analysis_lines,
  apply_error_line,
  apply_result_lines,
  apply_start_lines,
  BACKUP_START_LINE,
  COMPARING_LINE,
  comparison_lines,
  error_line,
  failure_text,
  manifest_line,
  registered_line,
  scanning_line,
  UNREGISTERED_LINE,
  type LogEntry,
  type LogLine,
} from './compare_log';
import type { RunAction, WizardAction, WizardState } from './compare_wizard';
import { service_unreachable_text } from './service_notice';

export interface CompareDeps {
  analyze_zip(zip_path: string): Promise<ZipAnalysis>;
  read_settings(): Promise<AppConfig>;
  alien_analyze(server_path: string | null, zip_path: string, script_slug: string | null): Promise<AlienComparison>;
  alien_apply(args: AlienApplyArgs): Promise<AlienApplyResult>;
  check_registered_scripts(archive: ArchiveNames): Promise<WebScript[]>;
  find_script_manifest(scripts: readonly WebScript[]): Promise<{ script: WebScript; manifest: WebManifest } | null>;
  /** The host of the service endpoint, named when the service cannot be reached. */
  service_host: string;
  /** The time stamp of a log line added now. */
  clock(): string;
}

type Dispatch = (action: WizardAction) => void;

const stamp = (deps: CompareDeps, line: LogEntry): LogLine => ({ ...line, t: deps.clock() });

/** Lines added together share one time stamp: reading the clock per line costs seconds for an apply of 20,000 files. */
function stamp_all(deps: CompareDeps, lines: readonly LogEntry[]): LogLine[] {
  if (lines.length === 0) return [];
  const t = deps.clock();
  return lines.map((line) => ({ ...line, t }));
}

/** The start of an analysis, for the screen to dispatch before it runs. */
export const start_action = (deps: CompareDeps, run: number, archive_path: string): WizardAction => ({
  type: 'start',
  run,
  archive_path,
  line: stamp(deps, scanning_line(archive_path)),
});

/**
 * Analyses the archive, asks the service about its scripts, and compares it
 * with the server, reporting each step under the run's token. Any failure
 * ends the run with the error shown; what was held before it stays.
 */
export async function analyze_update_zip(deps: CompareDeps, dispatch: Dispatch, run: number, archive_path: string) {
  const send = (action: RunAction) => dispatch(action);
  const log = (...lines: LogEntry[]) => send({ type: 'log', run, lines: stamp_all(deps, lines) });
  try {
    const analysis = await deps.analyze_zip(archive_path);
    log(...analysis_lines(analysis));
    send({ type: 'analysed', run, analysis, archive_path });

    const scripts = await deps.check_registered_scripts(analysis).catch((failure: unknown) => {
      throw service_unreachable_text(deps.service_host, failure_text(failure));
    });
    send({ type: 'registered', run, scripts });
    if (scripts.length > 0) {
      log(registered_line(scripts));
      const found = await deps.find_script_manifest(scripts);
      if (found) {
        send({ type: 'manifest', run, manifest: found.manifest });
        log(manifest_line(found.script.slug ?? '', found.manifest));
      }
    } else {
      log(UNREGISTERED_LINE);
    }

    log(COMPARING_LINE);
    send({ type: 'comparing', run });
    const settings = await deps.read_settings();
    const comparison = await deps.alien_analyze(
      settings?.server_path ?? null,
      archive_path,
      analysis.detected_script ?? null,
    );
    log(...comparison_lines(shown_summary(comparison)));
    send({ type: 'compared', run, comparison });
  } catch (failure) {
    const error = failure_text(failure);
    console.error('[Portal]', error);
    send({ type: 'failed', run, error, line: stamp(deps, error_line(error)) });
  }
}

/**
 * Backs up and applies the owner's choices with `alien_apply`. The archive is
 * analysed again first: one that no longer matches the analysis the
 * comparison came from is refused before anything is backed up or written.
 * A rejected command keeps the comparison and the choices so the owner can
 * apply again.
 */
export async function apply_selected_changes(deps: CompareDeps, dispatch: Dispatch, state: WizardState) {
  const { comparison, archive_path, analysis, run } = state;
  if (!comparison || !analysis || archive_path === null || state.applying) return;
  const send = (action: RunAction) => dispatch(action);
  const log = (...lines: LogEntry[]) => send({ type: 'log', run, lines: stamp_all(deps, lines) });
  send({ type: 'apply_started', run });
  log(BACKUP_START_LINE);
  try {
    if (!same_archive(analysis, await deps.analyze_zip(archive_path))) throw ARCHIVE_CHANGED_TEXT;
    const settings = await deps.read_settings();
    const { selectedFiles, mergedConfigs } = build_apply_selection(comparison, state.choices, state.merged);
    log(...apply_start_lines(comparison));
    const result = await deps.alien_apply({
      serverPath: settings?.server_path ?? null,
      zipPath: archive_path,
      selectedFiles,
      mergedConfigs,
      resourceFolders: analysis.resource_folders ?? [],
    });
    log(...apply_result_lines(result, comparison, state.choices));
    send({ type: 'applied', run, result });
  } catch (failure) {
    const error = failure_text(failure);
    send({ type: 'apply_rejected', run, error });
    log(apply_error_line(error));
  } finally {
    send({ type: 'apply_finished', run });
  }
}
