// Builds a ScriptEntry for the tests: a current, regular script unless told otherwise.
import type { ScriptEntry } from './types';

export const entry = (over: Partial<ScriptEntry>): ScriptEntry => ({
  id: over.name ?? 'x', name: 'x', dev: 'Unknown', v: '1.0', st: 'current', f: 3,
  partner: 'regular', framework: null, bundle_name: null, ...over,
});
