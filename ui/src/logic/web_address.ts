// Addresses that the service hands over (a partner's invite, the program's
// download address) are opened only as web pages: a mail, file or other
// scheme would start whatever handler the desktop has for it, with the
// service's arguments ("mailto:...?attach=/etc/shadow").

// C0 controls and DEL: cut or split, the address would reach the system as another.
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f]/;

/** True for an "https://" or "http://" address (scheme in lower case, as the opener's patterns) without control characters. */
export function is_web_address(address: string): boolean {
  return (address.startsWith('https://') || address.startsWith('http://')) && !CONTROL_CHARACTER.test(address);
}

/** Why an address from the service was not opened. */
export const SERVICE_ADDRESS_REFUSAL = 'Only http:// and https:// addresses from the service are opened';
