// Self-hosted faces of the two families the palette names (Latin subset only,
// every face with display "swap"): Outfit 300/500/700/900, JetBrains Mono 400/700.
import '@fontsource/outfit/latin-300.css';
import '@fontsource/outfit/latin-500.css';
import '@fontsource/outfit/latin-700.css';
import '@fontsource/outfit/latin-900.css';
import '@fontsource/jetbrains-mono/latin-400.css';
import '@fontsource/jetbrains-mono/latin-700.css';
