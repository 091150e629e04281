// Opens addresses in the user's browser through the shell's opener; each caller
// says what happens when the opener refuses or is missing.
import { load_shell } from './load';

/** Opens the address; fails when the opener refuses it or the page runs outside the window. */
export async function open_url(url: string): Promise<void> {
  const shell = await load_shell();
  if (!shell) throw new Error('The system opener is unavailable outside the Kestravon window');
  await shell.opener.open(url);
}

/** Opens the address, or runs the fallback when the opener fails. */
export async function open_url_or(url: string, fallback: () => void): Promise<void> {
  try {
    await open_url(url);
  } catch {
    fallback();
  }
}
