// The colour of each partner on the Developers screen, keyed by the partner's
// name exactly as the service spells it.

export const VendorColors: ReadonlyMap<string, string> = new Map([
  ['Nordlys Scripts', '#3b82f6'],
  ['Greenline Studio', '#34d399'],
  ['Amberforge', '#fbbf24'],
  ['Redshift Labs', '#f87171'],
  ['Skyward Dev', '#60a5fa'],
]);

export const UNKNOWN_VENDOR_COLOUR = '#6480a8';

export function vendor_colour(partner_name: string | undefined): string {
  return (partner_name !== undefined && VendorColors.get(partner_name)) || UNKNOWN_VENDOR_COLOUR;
}
