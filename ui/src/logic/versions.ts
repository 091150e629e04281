// Version texts ordered as version numbers: "1.10" after "1.9", "10.0" after
// "2.0", "2.0.0-beta" before "2.0.0", "v2.1" equal to "2.1". A text that does
// not read as a version (such as "unknown") is ordered as plain text, code
// unit by code unit, the way the service's own lists are.
//
// Our own lines rather than a package: npm's `semver` takes exactly three
// parts (so neither "1.0" nor "1.2.3.4") and `compare-versions` at most four,
// with a pre-release only after three parts ("2.0-beta" fails); FiveM
// resources carry all of these.

interface Version {
  release: string[];
  pre: string[] | null;
}

// A leading "v", dot-separated release parts of which the first is a number,
// then an optional "-" pre-release and "+" build (the build is not ordered).
const kVersion = /^[vV]?(\d+(?:\.[0-9A-Za-z]+)*)(?:-([0-9A-Za-z.-]+))?(?:\+[0-9A-Za-z.-]+)?$/;
const kDigits = /^\d+$/;

function parse(text: string): Version | null {
  const m = kVersion.exec(text);
  if (!m) return null;
  const pre = m[2]?.split(/[.-]/).filter((part) => part !== '') ?? null;
  return { release: m[1]!.split('.'), pre: pre && pre.length > 0 ? pre : null };
}

function sign(n: number): number {
  return n < 0 ? -1 : n > 0 ? 1 : 0;
}

// Numbers by value (any length, leading zeros ignored), a number before a word,
// words as plain text.
function compare_part(a: string, b: string): number {
  const a_num = kDigits.test(a);
  const b_num = kDigits.test(b);
  if (a_num && b_num) {
    const x = a.replace(/^0+(?=.)/, '');
    const y = b.replace(/^0+(?=.)/, '');
    if (x.length !== y.length) return sign(x.length - y.length);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a_num !== b_num) return a_num ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

function compare_parsed(a: Version, b: Version): number {
  // Missing release parts count as 0, so "1.0" equals "1.0.0".
  for (let i = 0; i < Math.max(a.release.length, b.release.length); i++) {
    const c = compare_part(a.release[i] ?? '0', b.release[i] ?? '0');
    if (c !== 0) return c;
  }
  if (!a.pre || !b.pre) return a.pre ? -1 : b.pre ? 1 : 0;
  for (let i = 0; i < Math.min(a.pre.length, b.pre.length); i++) {
    const c = compare_part(a.pre[i]!, b.pre[i]!);
    if (c !== 0) return c;
  }
  return sign(a.pre.length - b.pre.length);
}

/** Negative, zero or positive as `a` orders before, with or after `b`. */
export function compare_versions(a: string, b: string): number {
  const x = parse(a);
  const y = parse(b);
  if (x && y) return compare_parsed(x, y);
  return a < b ? -1 : a > b ? 1 : 0;
}

/** True when `candidate` is a later version than `installed`. */
export function is_newer_version(candidate: string, installed: string): boolean {
  return compare_versions(candidate, installed) > 0;
}
