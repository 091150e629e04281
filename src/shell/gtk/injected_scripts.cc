/*
 * Holds the JavaScript the shell injects and builds the page binding around the page facts. The
 * page binding numbers each call, keeps its resolve and reject in a map and dispatches
 * 'kestravon:request' with the detail "ID:JSON"; the relay in the isolated world posts the JSON to
 * the message handler and dispatches 'kestravon:response', which the binding matches by ID,
 * parsing an answer that starts with "1" and rejecting with the rest otherwise. Link interception
 * posts its 'open' messages straight to the handler and ignores the answer. Drag-and-drop events
 * reach the binding's listeners as 'kestravon:dragdrop' events whose detail is JSON text, and a
 * listener that throws is logged without stopping the others. Every script tests the origin again
 * when it runs.
 */
#include "shell/gtk/injected_scripts.h"

namespace kestravon::scripts {

// Request event detail: "ID:MESSAGE"; response event detail: "ID:ANSWER",
// where ANSWER is "1" + reply JSON or "0" + message text.
const char kRelay[] = R"JS((() => {
  if (window !== window.top || location.origin !== 'kestravon://app') return;
  const handler = window.webkit.messageHandlers.kestravon;
  const answer = (id, text) =>
    window.dispatchEvent(new CustomEvent('kestravon:response', { detail: id + ':' + text }));
  window.addEventListener('kestravon:request', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    if (colon <= 0) return;
    const id = detail.slice(0, colon);
    handler.postMessage(detail.slice(colon + 1)).then(
      (text) => answer(id, typeof text === 'string' ? text : '0The shell gave no answer'),
      (error) => answer(id, '0' + (error && error.message ? error.message : String(error))));
  });
})();
)JS";

namespace {

// A function expression: page_binding() calls it with the facts.
const char kPageBinding[] = R"JS(((facts) => {
  if (window !== window.top || location.origin !== 'kestravon://app') return;
  const dispatch = window.dispatchEvent.bind(window);
  const Custom = CustomEvent, stringify = JSON.stringify, parse = JSON.parse;
  const pending = new Map();
  let next = 1;
  window.addEventListener('kestravon:response', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    const id = Number(detail.slice(0, colon));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const text = detail.slice(colon + 1);
    if (text[0] !== '1') { call.reject(text.slice(1)); return; }
    try { call.resolve(parse(text.slice(1))); } catch (e) { call.reject('The shell sent an unreadable reply'); }
  });
  const send = (message) => new Promise((resolve, reject) => {
    let text;
    try { text = stringify(message); } catch (e) { reject(String(e && e.message ? e.message : e)); return; }
    // Refused here too, so a huge message never crosses into the shell.
    if (text.length > 64 * 1024 * 1024) { reject('Malformed message to the shell: the message is larger than 64 MiB'); return; }
    const id = next++;
    pending.set(id, { resolve, reject });
    dispatch(new Custom('kestravon:request', { detail: id + ':' + text }));
  });
  const listeners = new Set();
  window.addEventListener('kestravon:dragdrop', (event) => {
    if (typeof event.detail !== 'string') return;
    let payload;
    try { payload = parse(event.detail); } catch (e) { return; }
    for (const listener of [...listeners]) {
      try { listener(payload); } catch (e) { console.error(e); }
    }
  });
  const shell = {
    facts: Object.freeze(facts),
    invoke: (cmd, args) => send({ op: 'invoke', cmd, args: args === undefined ? {} : args }),
    dialog: Object.freeze({ open: (options) => send({ op: 'dialog', options: options ?? {} }) }),
    opener: Object.freeze({ open: (url) => send({ op: 'open', url }).then(() => undefined) }),
    window: Object.freeze({
      onDragDrop(listener) {
        if (typeof listener !== 'function') throw new TypeError('onDragDrop needs a function');
        const entry = (payload) => listener(payload);
        listeners.add(entry);
        return () => { listeners.delete(entry); };
      },
    }),
  };
  Object.defineProperty(window, '__KESTRAVON__', { value: Object.freeze(shell), enumerable: false });
})
)JS";

}  // namespace

// Turns the function expression into a call with the facts as its argument: facts_json {"a":1}
// gives a script ending in "})\n({"a":1});\n". The text is pasted in unchanged, so it must be a
// valid JavaScript expression.
std::string page_binding(std::string_view facts_json) {
  std::string script(kPageBinding);
  script += '(';
  script += facts_json;
  script += ");\n";
  return script;
}

// Listens on the window in the bubble phase, after the handlers of the target,
// its ancestors and the document, so a click they cancelled is left alone.
const char kLinkInterception[] = R"JS((() => {
  if (location.origin !== 'kestravon://app') return;
  const handler = window.webkit.messageHandlers.kestravon;
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    let link = null;
    for (const node of event.composedPath()) {
      if (node && (node.localName === 'a' || node.localName === 'area') && typeof node.href === 'string') {
        link = node;
        break;
      }
    }
    if (!link) return;
    const raw = link.getAttribute('href');
    if (!raw || !raw.trim()) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(link.href); } catch (e) { return; }
    if (!schemes.has(url.protocol)) return;
    event.preventDefault();
    handler.postMessage(JSON.stringify({ op: 'open', url: url.href })).catch(() => {});
  });
})();
)JS";

// The prefix ends just after "detail: ", so the caller must append exactly one JavaScript string
// literal and then the suffix, which closes the options object and the call. The top-frame and
// origin test is made when the script runs, which may be after the page has moved on from the
// address the caller checked.
std::string_view drag_drop_dispatch_prefix() {
  return "if (window === window.top && location.origin === 'kestravon://app') "
         "window.dispatchEvent(new CustomEvent('kestravon:dragdrop', { detail: ";
}
// Put together, prefix + "\"{}\"" + suffix dispatches one event whose detail is the text {}.
std::string_view drag_drop_dispatch_suffix() { return " }));"; }

}  // namespace kestravon::scripts
