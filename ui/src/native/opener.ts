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

/** The Updates screen's portal link: falls back to a new browser window. */
export function open_asset_portal(address: string): Promise<void> {
  return open_url_or(address, () => {
    window.open(address, '_blank');
  });
}

/** The Developers screen's Discord button: a refusal does nothing. */
export function open_partner_discord(invite: string): Promise<void> {
  return open_url_or(invite, () => {});
}
