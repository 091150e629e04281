// Fixed content: the place where a script's file differences will be shown.
import { Button } from '../widgets/Button';
import { Heading } from '../widgets/Heading';
import { EmptyCard } from './EmptyCard';
import type { ScreenProps } from './types';

export function FileDiffScreen({ navigate }: ScreenProps) {
  return (
    <div>
      <Heading title="File Diff" sub="Line-by-line comparison of local vs developer files" />
      <EmptyCard title="No Diff Available" text="Select a script update from the Scripts page to view differences.">
        <Button variant="ghost" icon="scripts" onClick={() => navigate?.('scripts')}>Go to Scripts</Button>
      </EmptyCard>
    </div>
  );
}
