// Asks WebKitWebDriver for a session on PROGRAM started with --automation, as
// the window tests do, and prints "session" when it gets one, or "refused: "
// and the driver's answer when it does not. Run it under xvfb-run.
//   node automation_probe.mjs PROGRAM
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Builder } from 'selenium-webdriver';
import { ownFolders, startDriverServer } from './harness.mjs';

const program = path.resolve(process.argv[2]);
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kestravon-probe-'));
const env = ownFolders(root);
const server = await startDriverServer(env);
let answer;
try {
  const driver = await new Builder().usingServer(server.url).withCapabilities({
    browserName: 'Kestravon',
    'webkitgtk:browserOptions': { binary: program, args: ['--automation'] },
  }).build();
  answer = 'session';
  await driver.quit().catch(() => {});
} catch (error) {
  answer = `refused: ${String(error.message ?? error).split('\n')[0]}`;
}
server.child.kill('SIGTERM');
fs.rmSync(root, { recursive: true, force: true, maxRetries: 3 });
console.log(answer);
process.exit(0);
