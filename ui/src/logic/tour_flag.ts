// Whether the first-run tour shows: only when the storage has no completion mark.

export const TOUR_DONE_KEY = 'kv_tutorial_done';

export function tour_wanted(storage: () => Storage | null | undefined): boolean {
  try {
    const store = storage();
    if (!store) return false;
    return store.getItem(TOUR_DONE_KEY) === null;
  } catch {
    return false;
  }
}
