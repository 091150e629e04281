// The first-run tour: a welcome card, the steps that each light one element
// of a screen, and a completion card. Finishing or skipping records the tour
// as done; "Finish ✓" on the last step only leads to the completion card.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { ASSET_PORTAL, host_of } from '../../build_settings';
import { EMPTY_RECT, card_place, lit_rect, record_tour_done, tour_move, type Point, type Rect } from '../../logic/tour';
import { TutorialSteps, type TutorialStep } from '../../logic/tutorial_steps';
import type { ScreenId } from '../types';
import { CompletionCard, WelcomeCard } from './EndCards';
import { DimLayer, LitFrame, StepCard } from './StepLayers';

export interface TutorialOverlayProps {
  navigate: (id: ScreenId) => void;
  /** Hides the overlay for good. */
  onDone: () => void;
  steps?: readonly TutorialStep[];
}

type Phase = 'welcome' | 'steps' | 'complete';

/** How long a switched-to screen gets to mount after the next frame. */
const MOUNT_DELAY_MS = 80;
/** How long a missing element is looked for again, and how often. */
const LATE_ELEMENT_MS = 1500;
const RETRY_MS = 50;
const PORTAL_HOST = host_of(ASSET_PORTAL);

export function TutorialOverlay({ navigate, onDone, steps = TutorialSteps }: TutorialOverlayProps) {
  const [phase, set_phase] = useState<Phase>('welcome');
  const [index, set_index] = useState(0);
  const [lit, set_lit] = useState<Rect>(EMPTY_RECT);
  const [place, set_place] = useState<Point>({ x: 0, y: 0 });
  const card = useRef<HTMLDivElement>(null);
  // Only the latest step shown may measure; a quicker click or leaving cancels it.
  const showing = useRef(0);
  const timer = useRef<number | undefined>(undefined);

  const cancel = useCallback(() => {
    showing.current += 1;
    window.clearTimeout(timer.current);
  }, []);
  useEffect(() => cancel, [cancel]);

  // True once the step's element was found and measured.
  const measure = (step: TutorialStep): boolean => {
    const element = document.getElementById(step.target);
    if (!element) return false;
    const r = element.getBoundingClientRect();
    const target = { x: r.left, y: r.top, width: r.width, height: r.height };
    set_lit(lit_rect(target));
    set_place(card_place(target, { width: window.innerWidth, height: window.innerHeight }, card.current?.offsetHeight || null));
    return true;
  };

  const show = (at: number) => {
    cancel();
    const ticket = showing.current;
    const step = steps[at];
    navigate(step.screen);
    // A screen that loads its data first draws the element a little later:
    // look again for a while, and meanwhile leave the places as they were.
    const until = Date.now() + MOUNT_DELAY_MS + LATE_ELEMENT_MS;
    const attempt = () => {
      if (ticket !== showing.current || measure(step) || Date.now() > until) return;
      timer.current = window.setTimeout(attempt, RETRY_MS);
    };
    requestAnimationFrame(() => {
      if (ticket !== showing.current) return;
      timer.current = window.setTimeout(attempt, MOUNT_DELAY_MS);
    });
  };

  const start = () => {
    set_phase('steps');
    set_index(0);
    show(0);
  };

  const move = (delta: number) => {
    const next = tour_move(index, delta, steps.length);
    if (next.kind === 'none') return;
    if (next.kind === 'complete') {
      cancel();
      set_phase('complete');
      return;
    }
    set_index(next.index);
    show(next.index);
  };

  const finish = () => {
    cancel();
    record_tour_done(() => window.localStorage);
    onDone();
  };

  if (phase === 'welcome') return <WelcomeCard onStart={start} onSkip={finish} />;
  if (phase === 'complete') return <CompletionCard portalHost={PORTAL_HOST} onFinish={finish} />;
  return (
    <div id="kv-tour" data-phase="steps" data-step={index + 1}>
      <DimLayer lit={lit} />
      <LitFrame lit={lit} />
      <StepCard
        key={index}
        step={steps[index]}
        index={index}
        count={steps.length}
        place={place}
        cardRef={card}
        onMove={move}
        onSkip={finish}
      />
    </div>
  );
}
