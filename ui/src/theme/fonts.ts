// Self-hosted faces of the two families the palette names (Latin subset, WOFF2
// only, display "swap"): Outfit 300/500/700/900 and JetBrains Mono 400/700.
import outfit300 from '@fontsource/outfit/files/outfit-latin-300-normal.woff2?url';
import outfit500 from '@fontsource/outfit/files/outfit-latin-500-normal.woff2?url';
import outfit700 from '@fontsource/outfit/files/outfit-latin-700-normal.woff2?url';
import outfit900 from '@fontsource/outfit/files/outfit-latin-900-normal.woff2?url';
import mono400 from '@fontsource/jetbrains-mono/files/jetbrains-mono-latin-400-normal.woff2?url';
import mono700 from '@fontsource/jetbrains-mono/files/jetbrains-mono-latin-700-normal.woff2?url';

const FACES: ReadonlyArray<readonly [family: string, weight: number, url: string]> = [
  ['Outfit', 300, outfit300],
  ['Outfit', 500, outfit500],
  ['Outfit', 700, outfit700],
  ['Outfit', 900, outfit900],
  ['JetBrains Mono', 400, mono400],
  ['JetBrains Mono', 700, mono700],
];

/** The @font-face rules, part of the shared style sheet. */
export const FONT_FACES = FACES.map(
  ([family, weight, url]) =>
    `@font-face{font-family:'${family}';font-style:normal;font-weight:${weight};font-display:swap;src:url(${url}) format('woff2')}`,
).join('\n');
