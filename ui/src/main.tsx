// Entry point: mounts the interface on the page's "root" element.
import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';

function Probe() {
  const [text, set_text] = useState('Kestravon');
  useEffect(() => {
    const bridge = (globalThis as { kestravon?: { invoke?: (c: string, a: object) => Promise<unknown> } }).kestravon;
    if (bridge?.invoke) {
      bridge.invoke('get_config', {}).then(
        (reply) => set_text(JSON.stringify(reply)),
        (err) => set_text(String(err)),
      );
    }
  }, []);
  return <div id="probe">{text}</div>;
}

const root = document.getElementById('root');
if (root) render(<Probe />, root);
