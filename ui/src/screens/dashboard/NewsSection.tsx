// The Dashboard's news: a grid of cards, one per post in the service's order.
import { useState } from 'preact/hooks';
import { category_of, news_age, news_key } from '../../logic/news';
import type { NewsItem } from '../../service/types';
import { palette } from '../../theme/palette';
import { CategoryPill, VersionPill } from './NewsPills';

export interface NewsSectionProps {
  news: readonly NewsItem[];
  loading: boolean;
  now: number;
  onOpen: (key: string) => void;
}

export function NewsSection({ news, loading, now, onOpen }: NewsSectionProps) {
  return (
    <section style={{ marginTop: 22, paddingTop: 18, borderTop: `1px solid ${palette.b0}` }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 12 }}>
        <h2 style={{ fontSize: 14, fontWeight: 800, color: palette.t0 }}>What's New</h2>
        <span style={{ fontSize: 10, padding: '1px 6px', borderRadius: 6, background: palette.bg3 }}>📰</span>
      </div>
      {loading ? (
        <div style={{ fontSize: 12, color: palette.t3 }}>Loading news...</div>
      ) : news.length === 0 ? (
        <div style={{ fontSize: 12, color: palette.t3 }}>No news yet</div>
      ) : (
        <div
          data-testid="news-grid"
          style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(220px, 1fr))', gap: 12 }}
        >
          {news.map((item, index) => (
            <NewsCard key={`${news_key(item)}:${index}`} item={item} now={now} onOpen={() => onOpen(news_key(item))} />
          ))}
        </div>
      )}
    </section>
  );
}

function NewsCard({ item, now, onOpen }: { item: NewsItem; now: number; onOpen: () => void }) {
  const [hovered, set_hovered] = useState(false);
  const [broken, set_broken] = useState(false);
  const category = category_of(item.category);
  const colour = palette[category.colour];
  return (
    <div
      data-testid="news-card"
      onClick={onOpen}
      onMouseEnter={() => set_hovered(true)}
      onMouseLeave={() => set_hovered(false)}
      style={{
        background: palette.bg2, borderRadius: palette.r2, overflow: 'hidden', cursor: 'pointer', minWidth: 0,
        border: `1px solid ${hovered ? `${colour}60` : palette.b0}`,
        transform: hovered ? 'translateY(-2px)' : 'none', transition: 'transform .15s, border-color .15s',
      }}
    >
      {item.image_url && !broken ? (
        <img
          src={item.image_url}
          alt=""
          onError={() => set_broken(true)}
          style={{ display: 'block', width: '100%', height: 110, objectFit: 'cover' }}
        />
      ) : (
        <div data-testid="news-bar" style={{ height: 4, background: colour }} />
      )}
      <div style={{ padding: '10px 12px 12px' }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 6, marginBottom: 6 }}>
          <CategoryPill category={category} />
          <span style={{ marginLeft: 'auto', fontSize: 10, color: palette.t3 }}>{news_age(item.created_at, now)}</span>
        </div>
        <div style={{ fontSize: 13, fontWeight: 700, color: palette.t0, marginBottom: 4, overflowWrap: 'anywhere' }}>
          {item.title}
        </div>
        <div
          title={item.summary}
          style={{
            fontSize: 11.5, color: palette.t2, lineHeight: 1.5, overflow: 'hidden', overflowWrap: 'anywhere',
            display: '-webkit-box', WebkitLineClamp: 2, WebkitBoxOrient: 'vertical',
          }}
        >
          {item.summary}
        </div>
        {item.version && (
          <div style={{ marginTop: 8 }}>
            <VersionPill version={item.version} />
          </div>
        )}
      </div>
    </div>
  );
}
