// The Smart Compare wizard's state and every change to it, as a reducer the
// screen drives. Each analysis runs under a token; an answer of a superseded
// run arrives with an old token and changes nothing.
import type { AlienApplyResult, AlienComparison, ZipAnalysis } from '../native/compare_types';
import type { DragDropEvent } from '../native/types';
import type { WebManifest, WebScript } from '../service/types';
import { default_choices, type FileChoice } from './compare_choices';
import type { LogLine } from './compare_log';

export type SectionKey = 'new_files' | 'escrow' | 'deleted';

export interface WizardState {
  /** Token of the analysis whose answers are taken; 0 when none runs. */
  run: number;
  highlight: boolean;
  analysis: ZipAnalysis | null;
  analysing: boolean;
  comparing: boolean;
  applying: boolean;
  error: string | null;
  manifest: WebManifest | null;
  registered: WebScript[];
  archive_path: string | null;
  comparison: AlienComparison | null;
  result: AlienApplyResult | null;
  choices: ReadonlyMap<string, FileChoice>;
  merged: ReadonlyMap<string, string>;
  sections: Readonly<Record<SectionKey, boolean>>;
  log: LogLine[];
  /** The file the merge editor is open on, with its own token. */
  editor: { path: string; token: number } | null;
}

export const INITIAL_WIZARD: WizardState = {
  run: 0,
  highlight: false,
  analysis: null,
  analysing: false,
  comparing: false,
  applying: false,
  error: null,
  manifest: null,
  registered: [],
  archive_path: null,
  comparison: null,
  result: null,
  choices: new Map(),
  merged: new Map(),
  sections: { new_files: true, escrow: false, deleted: false },
  log: [],
  editor: null,
};

/** Steps of one analysis; `run` is its token. */
export type RunAction =
  | { type: 'log'; run: number; lines: LogLine[] }
  | { type: 'analysed'; run: number; analysis: ZipAnalysis; archive_path: string }
  | { type: 'registered'; run: number; scripts: WebScript[] }
  | { type: 'manifest'; run: number; manifest: WebManifest }
  | { type: 'comparing'; run: number }
  | { type: 'compared'; run: number; comparison: AlienComparison }
  | { type: 'failed'; run: number; error: string; line: LogLine }
  | { type: 'apply_started'; run: number }
  | { type: 'applied'; run: number; result: AlienApplyResult }
  | { type: 'apply_rejected'; run: number; error: string }
  | { type: 'apply_finished'; run: number };

export type WizardAction =
  | RunAction
  | { type: 'start'; run: number; archive_path: string; line: LogLine }
  | { type: 'reset' }
  | { type: 'highlight'; on: boolean }
  | { type: 'clear_error' }
  | { type: 'toggle_section'; section: SectionKey }
  | { type: 'choose'; path: string; choice: FileChoice }
  | { type: 'open_editor'; path: string; token: number }
  | { type: 'close_editor' }
  | { type: 'editor_failed'; token: number; error: string }
  | { type: 'merge_applied'; token: number; path: string; text: string };

/** Step 1 of an analysis: everything but the section states and the highlight goes. */
function cleared(state: WizardState): WizardState {
  return { ...INITIAL_WIZARD, sections: state.sections, highlight: state.highlight };
}

function run_step(state: WizardState, action: RunAction): WizardState {
  switch (action.type) {
    case 'log':
      // One action per batch: a copy per line would cost the square of a long apply's lines.
      return action.lines.length === 0 ? state : { ...state, log: [...state.log, ...action.lines] };
    case 'analysed':
      return { ...state, analysis: action.analysis, archive_path: action.archive_path };
    case 'registered':
      return { ...state, registered: action.scripts };
    case 'manifest':
      return { ...state, manifest: action.manifest };
    case 'comparing':
      return { ...state, analysing: false, comparing: true };
    case 'compared':
      return { ...state, comparison: action.comparison, choices: default_choices(action.comparison), comparing: false };
    case 'failed':
      return {
        ...state,
        error: action.error,
        log: [...state.log, action.line],
        analysing: false,
        comparing: false,
      };
    case 'apply_started':
      return { ...state, applying: true, error: null };
    case 'applied':
      return { ...state, result: action.result };
    case 'apply_rejected':
      return { ...state, error: action.error };
    case 'apply_finished':
      return { ...state, applying: false };
  }
}

export function wizard_reducer(state: WizardState, action: WizardAction): WizardState {
  switch (action.type) {
    case 'start':
      return {
        ...cleared(state),
        run: action.run,
        archive_path: null,
        log: [action.line],
        analysing: true,
      };
    case 'reset':
      return cleared(state);
    case 'highlight':
      return state.highlight === action.on ? state : { ...state, highlight: action.on };
    case 'clear_error':
      return { ...state, error: null };
    case 'toggle_section':
      return { ...state, sections: { ...state.sections, [action.section]: !state.sections[action.section] } };
    case 'choose': {
      const choices = new Map(state.choices);
      choices.set(action.path, action.choice);
      return { ...state, choices };
    }
    case 'open_editor':
      return { ...state, editor: { path: action.path, token: action.token } };
    case 'close_editor':
      return { ...state, editor: null };
    case 'editor_failed':
      if (state.editor?.token !== action.token) return state;
      return { ...state, editor: null, error: action.error };
    case 'merge_applied': {
      if (state.editor?.token !== action.token) return state;
      const merged = new Map(state.merged);
      merged.set(action.path, action.text);
      const choices = new Map(state.choices);
      choices.set(action.path, 'merge');
      return { ...state, merged, choices, editor: null };
    }
    default:
      return action.run === state.run && state.run !== 0 ? run_step(state, action) : state;
  }
}

/** Whether the drop zone shows: no comparison, no result, nothing under way. */
export const shows_drop_zone = (s: WizardState) => !s.comparison && !s.result && !s.analysing && !s.comparing;

/** Whether a new archive is taken now: never while an apply is out. */
export const takes_archive = (s: WizardState) => !s.applying;

/** The archive a window drop brings: its first path, when that ends with ".zip" in any case. */
export function dropped_archive(event: DragDropEvent): string | null {
  if (event.type !== 'drop') return null;
  const first = event.paths[0];
  return first !== undefined && first.toLowerCase().endsWith('.zip') ? first : null;
}

/** The highlight after a window event: `over` sets it, `leave` and `drop` clear it, `enter` keeps it. */
export function highlight_after(event: DragDropEvent, current: boolean): boolean {
  if (event.type === 'over') return true;
  if (event.type === 'leave' || event.type === 'drop') return false;
  return current;
}
