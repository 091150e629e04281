import { describe, expect, it } from 'vitest';
import { category_of, content_lines, news_age, news_key, open_post } from './news';

describe('news', () => {
  const now = Date.parse('2026-12-16T12:00:00Z');
  const ago = (days: number, hours = 0) => new Date(now - days * 86_400_000 - hours * 3_600_000).toISOString();

  it.each([
    ['just now', ago(0), 'Today'],
    ['23 hours ago', ago(0, 23), 'Today'],
    ['one day ago', ago(1), 'Yesterday'],
    ['six days and some hours ago', ago(6, 20), '6d ago'],
    ['seven days ago', ago(7), 'Dec 9'],
    ['a year before', '2025-03-05T12:00:00Z', 'Mar 5'],
    ['a date ahead of our clock', ago(-2), 'Today'],
    ['no date', undefined, ''],
    ['an unreadable date', 'soon', ''],
  ])('a post dated %s reads "%s"', (_name, created_at, text) => {
    expect(news_age(created_at, now)).toBe(text);
  });

  it.each([
    ['update', '🔄', 'Update', 'ac'],
    ['bugfix', '🐛', 'Bug Fix', 'or'],
    ['major', '🚀', 'Major Release', 'ok'],
    ['announcement', '📢', 'Announcement', 'bl'],
    ['feature', '✨', 'New Feature', 'pr'],
    ['release', '📢', 'Announcement', 'bl'],
    ['toString', '📢', 'Announcement', 'bl'],
    [undefined, '📢', 'Announcement', 'bl'],
  ])('category %s shows %s %s in %s', (category, icon, label, colour) => {
    expect(category_of(category)).toEqual({ icon, label, colour });
  });

  it('renders content lines by how they start', () => {
    expect(content_lines('## What changed\n- Faster scans\n-not a bullet\n   \n## Next\nThanks ## all\r\n##no space')).toEqual([
      { kind: 'heading', text: 'What changed', first: true },
      { kind: 'bullet', text: 'Faster scans' },
      { kind: 'text', text: '-not a bullet' },
      { kind: 'gap' },
      { kind: 'heading', text: 'Next', first: false },
      { kind: 'text', text: 'Thanks ## all' },
      { kind: 'text', text: '##no space' },
    ]);
    expect(content_lines('## ## twice')).toEqual([{ kind: 'heading', text: '## twice', first: true }]);
    expect(content_lines(undefined)).toEqual([]);
  });

  it('finds the open post until it leaves the list', () => {
    const a = { id: 7, title: 'A' };
    const untitled = { created_at: '2026-12-01' };
    expect(open_post([a, untitled], news_key(a))).toBe(a);
    expect(open_post([{ id: 7, title: 'A, edited' }], news_key(a))?.title).toBe('A, edited');
    expect(open_post([untitled], news_key({ created_at: '2026-12-01' }))).toBe(untitled);
    expect(open_post([untitled], news_key(a))).toBeUndefined();
    expect(open_post([a], null)).toBeUndefined();
    expect(news_key({ id: '7' })).not.toBe(news_key({ title: '7' }));
  });
});
