// How the Dashboard shows news posts: category, age, identity and the content
// lines of the detail view.
import type { PaletteKey } from '../theme/palette';
import type { NewsItem } from '../service/types';

export interface NewsCategory {
  icon: string;
  label: string;
  colour: PaletteKey;
}

const CATEGORIES: Readonly<Record<string, NewsCategory>> = {
  update: { icon: '🔄', label: 'Update', colour: 'ac' },
  bugfix: { icon: '🐛', label: 'Bug Fix', colour: 'or' },
  major: { icon: '🚀', label: 'Major Release', colour: 'ok' },
  announcement: { icon: '📢', label: 'Announcement', colour: 'bl' },
  feature: { icon: '✨', label: 'New Feature', colour: 'pr' },
};

/** The category of a post; any other value is an announcement. */
export function category_of(category: string | undefined): NewsCategory {
  return category !== undefined && Object.prototype.hasOwnProperty.call(CATEGORIES, category)
    ? CATEGORIES[category]!
    : CATEGORIES.announcement!;
}

const DAY_MS = 86_400_000;
const month_day = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' });

/**
 * Age of a post: "Today", "Yesterday", "Nd ago" below a week, then "Mar 5".
 * A post dated later than now (a clock ahead of ours) is "Today"; an
 * unreadable date gives no text.
 */
export function news_age(created_at: string | undefined, now_ms: number): string {
  const at = created_at === undefined ? NaN : Date.parse(created_at);
  if (Number.isNaN(at)) return '';
  const days = Math.floor((now_ms - at) / DAY_MS);
  if (days <= 0) return 'Today';
  if (days === 1) return 'Yesterday';
  if (days < 7) return `${days}d ago`;
  return month_day.format(new Date(at));
}

/** What tells one post from another across refreshes. */
export function news_key(item: NewsItem): string {
  return item.id !== undefined ? `id:${item.id}` : `post:${item.title ?? ''}|${item.created_at ?? ''}`;
}

/** The open post, or undefined once it has left the list. */
export const open_post = (news: readonly NewsItem[], key: string | null): NewsItem | undefined =>
  key === null ? undefined : news.find((item) => news_key(item) === key);

export type ContentLine =
  | { kind: 'heading'; text: string; first: boolean }
  | { kind: 'bullet'; text: string }
  | { kind: 'gap' }
  | { kind: 'text'; text: string };

/** The detail view's content, one rendering per line. */
export function content_lines(content: string | undefined): ContentLine[] {
  if (!content) return [];
  return content.split(/\r?\n/).map((line, index): ContentLine => {
    if (line.startsWith('## ')) return { kind: 'heading', text: line.slice(3), first: index === 0 };
    if (line.startsWith('- ')) return { kind: 'bullet', text: line.slice(2) };
    if (line.trim() === '') return { kind: 'gap' };
    return { kind: 'text', text: line };
  });
}
