// The one place that reads the shell's page binding. Loaded on first use by the
// native layer (a separate chunk), then kept by the module loader.
import type { KestravonShell } from './types';

/** The binding, or null when the page runs outside the Kestravon window. */
export function shell_binding(): KestravonShell | null {
  const shell = typeof window === 'undefined' ? undefined : window.__KESTRAVON__;
  return shell && typeof shell.invoke === 'function' ? shell : null;
}
