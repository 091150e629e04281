// Stand-in page for builds without the interface: mounts on "root" and shows
// the reply of one command.
const root = document.getElementById('root');
const out = document.createElement('pre');
out.id = 'probe';
out.textContent = 'Kestravon';
root.append(out);
const shell = window.__KESTRAVON__;
if (shell) {
  shell.invoke('get_config', {}).then(
    (reply) => { out.textContent = JSON.stringify(reply); },
    (error) => { out.textContent = String(error); });
}
