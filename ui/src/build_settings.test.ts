import { describe, expect, it } from 'vitest';
import { host_of } from './build_settings';

describe('host_of', () => {
  it.each([
    ['https://api.example.com', 'api.example.com'],
    ['http://127.0.0.1:8790', '127.0.0.1:8790'],
    ['not an address', 'not an address'],
  ])('%s', (address, host) => {
    expect(host_of(address)).toBe(host);
  });
});
