// The two addresses fixed at build time (see vite.config.ts).
declare const __KESTRAVON_SERVICE_ENDPOINT__: string;
declare const __KESTRAVON_ASSET_PORTAL__: string;

/** Origin of the web service, no trailing slash. */
export const SERVICE_ENDPOINT: string =
  typeof __KESTRAVON_SERVICE_ENDPOINT__ === 'string' ? __KESTRAVON_SERVICE_ENDPOINT__ : 'http://127.0.0.1:8790';

/** Address of the game platform's asset portal, no trailing slash. */
export const ASSET_PORTAL: string =
  typeof __KESTRAVON_ASSET_PORTAL__ === 'string' ? __KESTRAVON_ASSET_PORTAL__ : 'https://portal.cfx.re';

/** Host of a build-setting address, for texts that name the site. */
export function host_of(address: string): string {
  try {
    return new URL(address).host;
  } catch {
    return address;
  }
}

/** The interface's version text: the package version of the program. */
export const APP_VERSION = '2.2.3';
