// The commands and service requests the wizard's runs use in the window.
import { SERVICE_ENDPOINT, host_of } from '../../build_settings';
import { alien_analyze, alien_apply, analyze_zip, read_settings } from '../../native/compare_commands';
import { check_registered_scripts, find_script_manifest } from '../../service/client';
import type { CompareDeps } from '../../logic/compare_flow';
import { log_time } from '../../logic/compare_log';

export const COMPARE_DEPS: CompareDeps = {
  analyze_zip,
  read_settings,
  alien_analyze,
  alien_apply,
  check_registered_scripts,
  find_script_manifest,
  service_host: host_of(SERVICE_ENDPOINT),
  clock: () => log_time(new Date()),
};
