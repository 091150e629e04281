// Entry point: mounts the interface on the page's "root" element.
import { render } from 'preact';
import { AppShell } from './shell/AppShell';

const root = document.getElementById('root');
if (root) render(<AppShell />, root);
