// The owner's per-file choices in the Smart Compare wizard: their defaults,
// the summary sentence, and what the apply sends.
import type { AlienComparison, ComparedFile, ComparisonSummary } from '../native/compare_types';
import type { WebManifest } from '../service/types';

/** `accept` sends the archive's file, `keep` leaves the installed one, `merge` writes the merged text. */
export type FileChoice = 'accept' | 'keep' | 'merge';

export type Choices = ReadonlyMap<string, FileChoice>;

/** The parts of a comparison the choices and the apply read. */
export type ChoiceSubject = Pick<AlienComparison, 'modified' | 'config_conflicts' | 'new_files' | 'escrow_files'>;

/**
 * The modified files the owner decides on. A changed encrypted file is not
 * among them: every encrypted file is sent through the escrow list and always
 * replaced, so it offers no choice and is counted once, as escrow.
 */
export function choice_files(comparison: Pick<AlienComparison, 'modified' | 'escrow_files'>): ComparedFile[] {
  if (comparison.escrow_files.length === 0) return comparison.modified;
  const encrypted = new Set(comparison.escrow_files);
  return comparison.modified.filter((file) => !encrypted.has(file.path));
}

/** The comparison's counts as shown: a changed encrypted file counts as escrow, not also as modified. */
export function shown_summary(comparison: Pick<AlienComparison, 'modified' | 'escrow_files' | 'summary'>): ComparisonSummary {
  const encrypted_changed = comparison.modified.length - choice_files(comparison).length;
  return { ...comparison.summary, modified_count: Math.max(0, comparison.summary.modified_count - encrypted_changed) };
}

/** Accept every modified file the owner decides on, keep every edited configuration file. */
export function default_choices(comparison: Pick<AlienComparison, 'modified' | 'config_conflicts' | 'escrow_files'>): Map<string, FileChoice> {
  const choices = new Map<string, FileChoice>();
  for (const file of choice_files(comparison)) choices.set(file.path, 'accept');
  for (const file of comparison.config_conflicts) choices.set(file.path, 'keep');
  return choices;
}

/**
 * Whether the update's manifest names the path: equal to an entry of its
 * `changed_files`, or ending with one as plain text.
 */
export function is_developer_changed(manifest: WebManifest | null, path: string): boolean {
  const changed = manifest?.changed_files;
  if (!changed || changed.length === 0) return false;
  return changed.some((entry) => path === entry || path.endsWith(entry));
}

const count = (files: readonly ComparedFile[], choices: Choices, choice: FileChoice) =>
  files.reduce((n, file) => (choices.get(file.path) === choice ? n + 1 : n), 0);

/** Configuration files whose choice is `keep`. */
export const kept_config_count = (comparison: ChoiceSubject, choices: Choices) =>
  count(comparison.config_conflicts, choices, 'keep');

const plural = (n: number) => (n > 1 ? 's' : '');

/** The apply bar's summary: one clause per kind of change, "." alone when none applies. */
export function summarize_choices(comparison: ChoiceSubject, choices: Choices): string {
  const accepted = count(choice_files(comparison), choices, 'accept');
  const kept = kept_config_count(comparison, choices);
  const merged = count(comparison.config_conflicts, choices, 'merge');
  const escrow = comparison.escrow_files.length;
  const added = comparison.new_files.length;
  const clauses: string[] = [];
  if (accepted > 0) clauses.push(`Accept ${accepted} modified file${plural(accepted)}`);
  if (kept > 0) clauses.push(`skip ${kept} config${plural(kept)} (keep yours)`);
  if (merged > 0) clauses.push(`${merged} custom merge${plural(merged)}`);
  if (escrow > 0) clauses.push(`auto-replace ${escrow} escrow`);
  if (added > 0) clauses.push(`add ${added} new`);
  return `${clauses.join(', ')}.`;
}

export interface ApplySelection {
  selectedFiles: string[];
  mergedConfigs: Record<string, string>;
}

const taken = (choice: FileChoice | undefined) => choice === 'accept' || choice === 'merge';

/**
 * The files `alien_apply` is given, in order: modified files taken (never an
 * encrypted one, which comes with the escrow files), every new file, every
 * escrow file, configuration files taken. A new encrypted file occurs twice,
 * as new and as escrow. Merged texts go only for paths whose choice is still
 * `merge`.
 */
export function build_apply_selection(
  comparison: ChoiceSubject,
  choices: Choices,
  merged: ReadonlyMap<string, string>,
): ApplySelection {
  const selectedFiles = [
    ...choice_files(comparison).filter((f) => taken(choices.get(f.path))).map((f) => f.path),
    ...comparison.new_files.map((f) => f.path),
    ...comparison.escrow_files,
    ...comparison.config_conflicts.filter((f) => taken(choices.get(f.path))).map((f) => f.path),
  ];
  // fromEntries defines own keys, so a path such as "__proto__" stays a plain key.
  const mergedConfigs = Object.fromEntries(
    [...merged].filter(([path]) => choices.get(path) === 'merge'),
  ) as Record<string, string>;
  return { selectedFiles, mergedConfigs };
}

/** The escrow section's body line: the first three paths and how many more. */
export function escrow_preview(paths: readonly string[]): string {
  const shown = paths.slice(0, 3).join(', ');
  return paths.length > 3 ? `${shown} + ${paths.length - 3} more` : shown;
}
