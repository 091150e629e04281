// One news post in full, in place of the rest of the Dashboard.
import { useState } from 'preact/hooks';
import { category_of, content_lines, news_age, type ContentLine } from '../../logic/news';
import type { NewsItem } from '../../service/types';
import { palette } from '../../theme/palette';
import { Card } from '../../widgets/Card';
import { Icon } from '../../widgets/Icon';
import { CategoryPill, VersionPill } from './NewsPills';

export interface NewsDetailProps {
  item: NewsItem;
  now: number;
  onBack: () => void;
}

export function NewsDetail({ item, now, onBack }: NewsDetailProps) {
  const [broken, set_broken] = useState(false);
  return (
    <div data-testid="news-detail" style={{ maxWidth: 820 }}>
      <a
        role="link"
        tabIndex={0}
        onClick={onBack}
        style={{ display: 'inline-flex', alignItems: 'center', gap: 4, fontSize: 12, color: palette.ac, cursor: 'pointer', marginBottom: 14 }}
      >
        <Icon name="chev" size={14} colour={palette.ac} style={{ transform: 'rotate(180deg)' }} />
        Back to Dashboard
      </a>
      {item.image_url && !broken && (
        <img
          src={item.image_url}
          alt=""
          onError={() => set_broken(true)}
          style={{ display: 'block', width: '100%', height: 180, objectFit: 'cover', borderRadius: palette.r2, marginBottom: 14 }}
        />
      )}
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 8 }}>
        <CategoryPill category={category_of(item.category)} />
        {item.version && <VersionPill version={item.version} />}
        <span style={{ fontSize: 11, color: palette.t3 }}>Posted {news_age(item.created_at, now)}</span>
      </div>
      <h2 style={{ fontSize: 20, fontWeight: 800, color: palette.t0, marginBottom: 6, overflowWrap: 'anywhere' }}>
        {item.title}
      </h2>
      {item.summary && (
        <p style={{ fontSize: 13, color: palette.t2, marginBottom: 14, overflowWrap: 'anywhere' }}>{item.summary}</p>
      )}
      <Card style={{ padding: '16px 20px' }}>
        {content_lines(item.content).map((line, index) => <ContentRow key={index} line={line} />)}
      </Card>
    </div>
  );
}

function ContentRow({ line }: { line: ContentLine }) {
  const text = { fontSize: 12.5, color: palette.t1, lineHeight: 1.7, overflowWrap: 'anywhere' as const };
  switch (line.kind) {
    case 'heading':
      return <div style={{ ...text, fontWeight: 700, color: palette.t0, fontSize: 14, marginTop: line.first ? 0 : 14 }}>{line.text}</div>;
    case 'bullet':
      return (
        <div style={{ ...text, display: 'flex', gap: 8, paddingLeft: 4 }}>
          <span style={{ color: palette.ac }}>•</span>
          <span>{line.text}</span>
        </div>
      );
    case 'gap':
      return <div data-testid="content-gap" style={{ height: 8 }} />;
    default:
      return <div style={text}>{line.text}</div>;
  }
}
