// Lazily loads the binding module so the first screen never waits for it.
import type { KestravonShell } from './types';

let loading: Promise<typeof import('./binding')> | undefined;

export async function load_shell(): Promise<KestravonShell | null> {
  loading ??= import('./binding');
  const module = await loading;
  return module.shell_binding();
}
