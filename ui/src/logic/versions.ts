// Version texts are compared as plain text, code unit by code unit, the way the
// service orders them: "1.10" < "1.9" and "2.0" > "10.0".

/** True when `candidate` sorts after `installed` as plain text. */
export function is_newer_text(candidate: string, installed: string): boolean {
  return candidate > installed;
}
