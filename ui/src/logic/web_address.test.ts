import { describe, expect, it } from 'vitest';
import { is_web_address } from './web_address';

describe('is_web_address', () => {
  it.each<[string, string, boolean]>([
    ['an https address', 'https://discord.gg/nordlys', true],
    ['an http address', 'http://127.0.0.1:8790/downloads', true],
    ['a mail address that attaches a local file', 'mailto:x@example.com?attach=/etc/shadow', false],
    ['a file address', 'file:///etc/passwd', false],
    ['a telephone address', 'tel:+441234', false],
    ['a script address', 'javascript:alert(1)', false],
    ['a scheme in capitals', 'HTTPS://discord.gg/x', false],
    ['a scheme with one slash', 'https:/discord.gg/x', false],
    ['leading white space', ' https://discord.gg/x', false],
    ['an empty address', '', false],
    ['a NUL that would cut it', 'https://discord.gg/x\u0000mailto:x@example.com', false],
    ['a line break', 'https://discord.gg/x\r\nmailto:x@example.com', false],
    ['a tab', 'https://discord.gg/\tx', false],
    ['DEL', 'https://discord.gg/x\u007f', false],
    ['a space and non-ASCII text', 'https://example.com/a b/ä', true],
  ])('%s', (_, address, web) => {
    expect(is_web_address(address)).toBe(web);
  });
});
