// Opens addresses in the user's browser through the shell's opener; each caller
// says what happens when the opener refuses or is missing. Addresses the
// program builds itself go to the opener's own rules; those the service
// supplied must also be web addresses.
import { SERVICE_ADDRESS_REFUSAL, is_web_address } from '../logic/web_address';
import { load_shell } from './load';

/** Opens an address the program built; fails when the opener refuses it or the page runs outside the window. */
export async function open_url(url: string): Promise<void> {
  const shell = await load_shell();
  if (!shell) throw new Error('The system opener is unavailable outside the Kestravon window');
  await shell.opener.open(url);
}

/** Opens an address the service supplied: only an http:// or https:// one reaches the opener. */
export async function open_service_url(url: string): Promise<void> {
  if (!is_web_address(url)) throw new Error(SERVICE_ADDRESS_REFUSAL);
  await open_url(url);
}

async function or_fallback(opening: Promise<void>, fallback: () => void): Promise<void> {
  try {
    await opening;
  } catch {
    fallback();
  }
}

/** Opens the address, or runs the fallback when the opener fails. */
export function open_url_or(url: string, fallback: () => void): Promise<void> {
  return or_fallback(open_url(url), fallback);
}

/** Opens the service's address, or runs the fallback when it is refused or the opener fails. */
export function open_service_url_or(url: string, fallback: () => void): Promise<void> {
  return or_fallback(open_service_url(url), fallback);
}

/** The Updates screen's portal link: falls back to a new browser window. */
export function open_asset_portal(address: string): Promise<void> {
  return open_url_or(address, () => {
    window.open(address, '_blank');
  });
}

/** The Developers screen's Discord button, with the partner's invite from the service: a refusal does nothing. */
export function open_partner_discord(invite: string): Promise<void> {
  return open_service_url_or(invite, () => {});
}
