// The one way a screen names an animation of the shared style sheet: the name
// is typed, so a name the sheet does not define does not compile.
import { ANIMATIONS } from './styles';

export type AnimationName = (typeof ANIMATIONS)[number];

/** The CSS `animation` shorthand: one of the sheet's animations, then its timing. */
export const animation = (name: AnimationName, timing: string): string => `${name} ${timing}`;
