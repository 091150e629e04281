// Byte counts as the screens show them: B, KB or MB, there is no larger unit.

const KIB = 1024;
const MIB = 1024 * 1024;

/** Below 1024 "N B"; below 1 MiB one decimal of KB; else one decimal of MB (fixed-point rounding). */
export function format_size(bytes: number): string {
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}
