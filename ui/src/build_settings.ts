// The two addresses and the service's time limit, fixed at build time (see vite.config.ts).
declare const __KESTRAVON_SERVICE_ENDPOINT__: string;
declare const __KESTRAVON_ASSET_PORTAL__: string;
declare const __KESTRAVON_SERVICE_TIME_LIMIT_MS__: number;

/** Origin of the web service, no trailing slash. */
export const SERVICE_ENDPOINT: string =
  typeof __KESTRAVON_SERVICE_ENDPOINT__ === 'string' ? __KESTRAVON_SERVICE_ENDPOINT__ : 'http://127.0.0.1:8790';

/** Address of the game platform's asset portal, no trailing slash. */
export const ASSET_PORTAL: string =
  typeof __KESTRAVON_ASSET_PORTAL__ === 'string' ? __KESTRAVON_ASSET_PORTAL__ : 'https://portal.cfx.re';

/**
 * How long a request to the web service waits for its reply to begin, and
 * then for the rest of it, before it fails as a network failure does.
 */
export const SERVICE_TIME_LIMIT_MS: number =
  typeof __KESTRAVON_SERVICE_TIME_LIMIT_MS__ === 'number' ? __KESTRAVON_SERVICE_TIME_LIMIT_MS__ : 15000;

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
