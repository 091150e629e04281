import { describe, expect, it } from 'vitest';
import { UNKNOWN_VENDOR_COLOUR, VendorColors, vendor_colour } from './vendor_colors';

describe('VendorColors', () => {
  it('holds five partners with the colours in table order', () => {
    expect([...VendorColors.values()]).toEqual(['#3b82f6', '#34d399', '#fbbf24', '#f87171', '#60a5fa']);
  });

  it('gives unknown or misspelt names the fallback colour', () => {
    const [first] = [...VendorColors.keys()];
    expect(vendor_colour(first)).toBe('#3b82f6');
    expect(vendor_colour(first!.toUpperCase())).toBe(UNKNOWN_VENDOR_COLOUR);
    expect(vendor_colour('Someone Else')).toBe('#6480a8');
    expect(vendor_colour(undefined)).toBe('#6480a8');
  });
});
