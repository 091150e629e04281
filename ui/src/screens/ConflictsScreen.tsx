// The conflict files that manifest-driven updates left beside edited
// configuration files, each settled by keeping the local file, taking the
// developer's, or merging the two line by line.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import {
  all_choices,
  build_conflict_merge,
  click_choice,
  compare_positions,
  merge_blocked_reason,
  open_after_settle,
  review_count_text,
  toggle_open,
  type Anchor,
  type PositionalComparison,
  type Side,
} from '../logic/conflicts';
import { failure_text } from '../logic/failure';
import { read_config_direct, resolve_conflict, scan_conflicts } from '../native/conflicts';
import type { ConflictAction, ConflictEntry } from '../native/types';
import { palette } from '../theme/palette';
import { Button } from '../widgets/Button';
import { Card } from '../widgets/Card';
import { NoteBox } from '../widgets/NoteBox';
import { ConflictBlock } from './ConflictBlock';
import { MessageBar, type Message } from './MessageBar';
import { ScreenTitle } from './ScreenTitle';

interface Conflict {
  entry: ConflictEntry;
  comparison: PositionalComparison;
  blocked: string | null;
}

const read_conflict = (entry: ConflictEntry): Conflict => ({
  entry,
  comparison: compare_positions(entry.original_content, entry.new_content),
  blocked: merge_blocked_reason(entry),
});

function HowItWorks() {
  const bold = (text: string, colour?: string) => <b style={{ color: colour }}>{text}</b>;
  return (
    <NoteBox colour={palette.or}>
      {bold('How conflicts work:', palette.or)}
      {' Click a line on the '}{bold('left (green)', palette.ok)}{' to keep yours, or on the '}
      {bold('right (blue)', palette.ac)}{" to accept the developer's version. "}
      {bold('Hold Shift+Click', palette.t0)}{' to select a range. Then click '}{bold('Apply Merged')}.
    </NoteBox>
  );
}

export function ConflictsScreen() {
  const [conflicts, set_conflicts] = useState<Conflict[]>([]);
  const [loading, set_loading] = useState(true);
  const [open, set_open] = useState(0);
  const [notice, set_notice] = useState<Message | null>(null);
  const [busy, set_busy] = useState<string | null>(null);
  const [choices, set_choices] = useState<Side[][]>([]);
  const [anchor, set_anchor] = useState<Anchor | null>(null);
  const count = useRef(0);
  count.current = conflicts.length;

  const load = useCallback(async () => {
    set_loading(true);
    try {
      const config = await read_config_direct();
      if (config?.server_path) {
        const reply = await scan_conflicts(config.server_path);
        const list = Array.isArray(reply?.conflicts) ? reply.conflicts.map(read_conflict) : [];
        set_conflicts(list);
        set_choices(list.map((c) => all_choices(c.comparison.diff_count, 'mine')));
        // The choices start afresh, and so does a Shift range.
        set_anchor(null);
      }
    } catch (failure) {
      console.error('[Conflicts]', failure_text(failure));
    }
    set_loading(false);
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const settle = async (index: number, action: ConflictAction) => {
    const conflict = conflicts[index];
    if (!conflict) return;
    const { entry } = conflict;
    set_busy(entry.rel_path);
    const merged = action === 'merge' ? build_conflict_merge(conflict.comparison, choices[index] ?? []) : null;
    try {
      const reply = await resolve_conflict(entry.original_path, entry.new_path, action, merged);
      set_notice({ kind: 'ok', text: String(reply) });
      const before = count.current;
      await load();
      set_open((o) => open_after_settle(o, before));
    } catch (failure) {
      set_notice({ kind: 'error', text: failure_text(failure) });
    }
    set_busy(null);
  };

  const pick = (index: number) => (diff: number, side: Side, shift: boolean) => {
    const next = click_choice(choices[index] ?? [], anchor, { conflict: index, diff }, side, shift);
    set_choices((all) => all.map((c, i) => (i === index ? next.choices : c)));
    set_anchor(next.anchor);
  };

  const choose_all = (index: number) => (side: Side) => {
    const diff_count = conflicts[index]?.comparison.diff_count ?? 0;
    set_choices((all) => all.map((c, i) => (i === index ? all_choices(diff_count, side) : c)));
  };

  if (loading) {
    return <div style={{ textAlign: 'center', padding: 40, color: palette.t2 }}>Scanning for conflicts...</div>;
  }

  const rescan = (
    <Button variant="ghost" icon="refresh" onClick={() => void load()}>Rescan</Button>
  );

  return (
    <div>
      <ScreenTitle title="Conflicts">{review_count_text(conflicts.length)}</ScreenTitle>
      <HowItWorks />
      {notice && <MessageBar message={notice} onClose={() => set_notice(null)} />}
      {conflicts.length === 0 ? (
        <Card style={{ padding: 40, textAlign: 'center' }}>
          <div style={{ fontSize: 15, fontWeight: 700, color: palette.ok, marginBottom: 6 }}>✅ No Conflicts</div>
          <div style={{ fontSize: 13, color: palette.t3, marginBottom: 16 }}>
            All scripts are conflict-free. No .kestravon-new files found.
          </div>
          {rescan}
        </Card>
      ) : (
        <>
          {conflicts.map((conflict, index) => (
            <ConflictBlock
              key={conflict.entry.new_path}
              entry={conflict.entry}
              comparison={conflict.comparison}
              choices={choices[index] ?? []}
              blocked={conflict.blocked}
              open={open === index}
              settling={busy !== null && busy === conflict.entry.rel_path}
              onToggle={() => set_open((o) => toggle_open(o, index))}
              onPick={pick(index)}
              onAll={choose_all(index)}
              onSettle={(action) => void settle(index, action)}
            />
          ))}
          <div style={{ marginTop: 6 }}>{rescan}</div>
        </>
      )}
    </div>
  );
}
