// Fixed content: the place where chained updates will be processed.
import { palette } from '../theme/palette';
import { Button } from '../widgets/Button';
import { Heading } from '../widgets/Heading';
import { NoteBox } from '../widgets/NoteBox';
import { EmptyCard } from './EmptyCard';
import type { ScreenProps } from './types';

export function ChainedUpdatesScreen({ navigate }: ScreenProps) {
  return (
    <div>
      <Heading title="Chained Updates" sub="Sequential multi-version update processing" />
      <NoteBox colour={palette.or}>
        When a script has skipped multiple versions, it will appear here for sequential processing. Each version is
        applied in order with automatic conflict detection.
      </NoteBox>
      <EmptyCard title="No Chained Updates" text="Scan your server to detect chained updates.">
        <Button variant="ghost" icon="refresh" onClick={() => navigate?.('scripts')}>Go to Scripts</Button>
      </EmptyCard>
    </div>
  );
}
