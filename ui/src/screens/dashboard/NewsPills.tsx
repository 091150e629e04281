// The small pills of a news post: its category and its version.
import type { NewsCategory } from '../../logic/news';
import { palette } from '../../theme/palette';

const pill = { display: 'inline-flex', alignItems: 'center', padding: '2px 8px', borderRadius: 8, fontSize: 9.5, fontWeight: 700 };

export function CategoryPill({ category }: { category: NewsCategory }) {
  const colour = palette[category.colour];
  return (
    <span data-testid="news-category" style={{ ...pill, color: colour, background: `${colour}18` }}>
      {category.icon} {category.label}
    </span>
  );
}

export function VersionPill({ version }: { version: string }) {
  return (
    <span style={{ ...pill, fontFamily: palette.fm, color: palette.ok, background: `${palette.ok}18` }}>
      v{version}
    </span>
  );
}
