// The text a screen shows for a failed call.

/** A command's failure is its message text; anything else thrown is shown by its message. */
export function failure_text(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
