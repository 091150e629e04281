// Starts what an end-to-end run needs: WebKitWebDriver, a session on the real
// kestravon window (in a fresh data folder, with a recording system opener),
// and a loopback web server that plays a foreign origin. Runs under an X
// server (xvfb-run), which ctest provides.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { Builder, By } from 'selenium-webdriver';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(check, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// The system opener of the run: every address handed to it is appended to a file.
function installRecordingOpener(root) {
  const log = path.join(root, 'opened.txt');
  const script = path.join(root, 'opener.sh');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  const apps = path.join(root, 'data', 'applications');
  fs.mkdirSync(apps, { recursive: true });
  const schemes = ['http', 'https', 'mailto', 'tel'];
  fs.writeFileSync(path.join(apps, 'kestravon-e2e-opener.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Recording opener', `Exec=${script} %u`, 'NoDisplay=true',
    `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join('')}`, '',
  ].join('\n'));
  const config = path.join(root, 'config');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'mimeapps.list'), ['[Default Applications]',
    ...schemes.map((s) => `x-scheme-handler/${s}=kestravon-e2e-opener.desktop`), ''].join('\n'));
  return {
    opened: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}

// A loopback server standing for a foreign site; it records every request.
async function startForeignServer() {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Content-Type', 'text/html');
    res.end('<!doctype html><script>try { window.webkit.messageHandlers.kestravon.postMessage("{}"); } catch (e) {}' +
      'fetch("/reached-bridge?" + typeof (window.webkit && window.webkit.messageHandlers));</script>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() };
}

// A port that was free a moment ago: the system's pick, so it never falls in
// the range of ports handed out to outgoing connections.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Another process can take the port between the pick and the driver's bind;
// the driver then exits, and a new port is tried.
export async function startDriverServer(env) {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'inherit'] });
    const url = `http://127.0.0.1:${port}`;
    await waitFor(async () => {
      if (child.exitCode !== null || child.signalCode !== null) return true;
      try { return (await (await fetch(`${url}/status`)).json()).value.ready; } catch { return false; }
    }, { what: 'WebKitWebDriver' });
    if (child.exitCode === null && child.signalCode === null) return { url, child };
    if (attempt === 3) throw new Error(`WebKitWebDriver did not start on port ${port}`);
  }
}

// `env` adds to the program's environment (a private session bus, say).
// The environment of a program run whose data, settings, cache and page
// storage all live under root, so no run reads or leaves anything elsewhere.
export const ownFolders = (root) => ({
  ...process.env,
  XDG_DATA_HOME: path.join(root, 'data'),
  XDG_CONFIG_HOME: path.join(root, 'config'),
  XDG_CACHE_HOME: path.join(root, 'cache'),
  APPDATA: path.join(root, 'appdata'),
});

// The first-run tour covers the window on a first start, so it is marked done
// before the test begins unless `tour` is set. `root` starts the program again
// on the run folder of an earlier start (its settings and page storage).
export async function startShell({ env: extra = {}, tour = false, root: earlier = null } = {}) {
  const binary = process.env.KESTRAVON_BIN;
  if (!binary || !fs.existsSync(binary)) throw new Error('KESTRAVON_BIN must name the built kestravon program');
  const root = earlier ?? fs.mkdtempSync(path.join(os.tmpdir(), 'kestravon-e2e-'));
  const opener = installRecordingOpener(root);
  const env = { ...ownFolders(root), ...extra };
  const foreign = await startForeignServer();
  const driverServer = await startDriverServer(env);
  const driver = await new Builder().usingServer(driverServer.url).withCapabilities({
    browserName: 'Kestravon',
    'webkitgtk:browserOptions': { binary: path.resolve(binary), args: ['--automation'] },
  }).build();
  await driver.manage().setTimeouts({ script: 30000 });
  await waitFor(async () => (await driver.getCurrentUrl()).startsWith('kestravon://app/'), { what: 'the page' });
  if (!tour) await skipTour(driver);
  return {
    root, driver, opener, foreign,
    // `keep` leaves the run folder for a later start on it.
    async stop({ keep = false } = {}) {
      try { await driver.quit(); } catch { /* the window may be closed already */ }
      driverServer.child.kill('SIGTERM');
      foreign.close();
      if (keep) return;
      try { fs.rmSync(root, { recursive: true, force: true, maxRetries: 3 }); } catch { /* still being written by the exiting program */ }
    },
  };
}

const pageMounted = (driver) => driver.executeScript(
  'return document.readyState === "complete" && !!document.getElementById("root")?.childElementCount');

// Marks the tour done and loads the page again without it.
async function skipTour(driver) {
  await waitFor(() => pageMounted(driver), { what: 'the page to mount' });
  const shown = await driver.executeScript(`const shown = localStorage.getItem('kv_tutorial_done') === null;
    if (shown) localStorage.setItem('kv_tutorial_done', '1');
    return shown;`);
  if (!shown) return;
  await driver.navigate().refresh();
  await waitFor(async () => {
    try {
      return (await pageMounted(driver)) && !(await driver.executeScript('return !!document.getElementById("kv-tour")'));
    } catch { return false; /* between the two pages */ }
  }, { what: 'the page without the tour' });
}

// Sets the window to width x height at (200, 100) on the screen and waits
// until the page has that inner size.
export async function resizeWindow(driver, width, height) {
  await driver.manage().window().setRect({ x: 200, y: 100, width, height });
  await waitFor(async () => {
    const [w, h] = await driver.executeScript('return [window.innerWidth, window.innerHeight]');
    return w === width && h === height;
  }, { what: `the window at ${width} x ${height}` });
}

// Runs `body` in the page as an async function and returns what it resolves with.
export function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
      .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: typeof e === 'string' ? e : String(e) }));`,
  ...args);
}

// The X window id of the program's window (by its title) and the id of the
// process that owns it.
export function programWindow(title = 'Kestravon') {
  const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).toString().trim().split('\n')[0];
  const pid = Number(execFileSync('xdotool', ['getwindowpid', id]).toString().trim());
  return { id, pid };
}

export const processAlive = (pid) => fs.existsSync(`/proc/${pid}`) &&
  !/^\d+ \(.*\) [ZX] /.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));

// A script folder of `count` small files, the longest part of whose backup is
// the work per file; returns its path and its files' relative paths.
export function makeLargeFolder(root, count, { perFolder = 500, bytes = 2048 } = {}) {
  const folder = path.join(root, 'large-script');
  const data = Buffer.alloc(bytes, 'x');
  const files = [];
  for (let i = 0; i < count; ++i) {
    const dir = `d${Math.floor(i / perFolder)}`;
    if (i % perFolder === 0) fs.mkdirSync(path.join(folder, dir), { recursive: true });
    const rel = `${dir}/f${i}.lua`;
    fs.writeFileSync(path.join(folder, rel), data);
    files.push(rel);
  }
  return { folder, files };
}

// A server whose resource "big_res" holds `count` Lua files and its manifest,
// and an update archive of it in which every one of them changed; `last` is
// the path of the archive's last file, which the comparison lists last. The
// archive is packed by Info-ZIP zip, as a developer would.
export function makeBigUpdate(root, count, { perFolder = 500 } = {}) {
  const server = path.join(root, 'big-server');
  const installed = path.join(server, 'resources', '[big]', 'big_res');
  const staged = path.join(root, 'big-update', 'big_res');
  for (const [folder, version] of [[installed, '1.0'], [staged, '2.0']]) {
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'fxmanifest.lua'),
      `fx_version 'cerulean'\ngame 'gta5'\nversion '${version}'\nclient_script 'client/**/*.lua'\n`);
    for (let i = 0; i < count; ++i) {
      const dir = `client/d${Math.floor(i / perFolder)}`;
      if (i % perFolder === 0) fs.mkdirSync(path.join(folder, dir), { recursive: true });
      fs.writeFileSync(path.join(folder, `${dir}/f${i}.lua`), `-- big_res ${version}, file ${i}\nprint(${i})\n`);
    }
  }
  const archive = path.join(root, 'big_res_2.0.zip');
  execFileSync('zip', ['-qr1', archive, 'big_res'], { cwd: path.dirname(staged) });
  fs.rmSync(path.dirname(staged), { recursive: true, force: true });
  const members = execFileSync('unzip', ['-Z1', archive], { encoding: 'utf8', maxBuffer: 64 << 20 }).trim().split('\n');
  const last = members.filter((name) => !name.endsWith('/')).at(-1).slice('big_res/'.length);
  return { server, installed, archive, last };
}

// Starts recording the page's frames: every requestAnimationFrame time stamp
// until stopFrames, keeping their count and the longest gap between two.
export const startFrames = (driver) => driver.executeScript(`
  const rec = window.__kv_frames = { frames: 0, longest: 0, last: performance.now(), running: true };
  const tick = (t) => {
    if (!rec.running) return;
    rec.longest = Math.max(rec.longest, t - rec.last);
    rec.last = t;
    ++rec.frames;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`);

// Stops the recording: { frames, longest_frame_gap_ms }; the time since the
// last frame counts as a gap too.
export const stopFrames = (driver) => driver.executeScript(`
  const rec = window.__kv_frames;
  rec.running = false;
  return { frames: rec.frames, longest_frame_gap_ms: Math.round(Math.max(rec.longest, performance.now() - rec.last)) };`);

// Saves the server folder into the settings through the command bridge.
export async function saveServerFolder(driver, serverPath) {
  const r = await inPage(driver, `return await window.__KESTRAVON__.invoke('save_config',
    { cfg: { server_path: arguments[0], backup_path: null, auto_backup: true, max_backups: 10 } });`, serverPath);
  if (!r.ok) throw new Error(r.e);
}

// Loads the page again without the tour and opens Smart Compare's drop zone.
export async function openSmartCompare(driver) {
  // The mark tells the page before the reload from the page after it, whose
  // sidebar is the one to click.
  await driver.executeScript('localStorage.setItem("kv_tutorial_done", "1"); window.__kv_reloading = true; location.reload();');
  await waitFor(() => driver.executeScript('return !window.__kv_reloading && document.readyState === "complete" && !!document.getElementById("tut-nav-portal")'),
    { what: 'the sidebar' });
  await driver.findElement(By.id('tut-nav-portal')).click();
  await waitFor(() => driver.executeScript('return !!document.getElementById("tut-upload")'), { what: 'the drop zone' });
}

// Ends a run: the window of startShell and the service of startSampleService.
export async function stopAll(shell, service) {
  try {
    await shell?.stop();
  } catch {
    // The program may still be writing its caches while the run folder goes.
    if (shell) fs.rmSync(shell.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } finally {
    await service?.stop();
  }
}

// The id of the visible window with this exact title, or '' when there is none.
export function windowNamed(title) {
  try {
    const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${escaped}$`]).toString().trim().split('\n')[0];
  } catch {
    return '';
  }
}

// Answers the native picker titled `title` with `target`, typed into its
// location field as a user would. A folder picker opens on its recent files,
// where nothing can be selected: Alt+Home first goes to the home folder, and
// a typed folder ending in "/" is then the answer.
export async function answerPicker(title, target, { folder = false } = {}) {
  const id = await waitFor(() => windowNamed(title), { what: `the picker "${title}"` });
  // No window manager: focus the picker directly.
  execFileSync('xdotool', ['windowfocus', '--sync', id]);
  await sleep(300);
  execFileSync('xdotool', ['key', 'alt+Home']);
  await sleep(300);
  execFileSync('xdotool', ['key', 'ctrl+l']);
  await sleep(200);
  execFileSync('xdotool', ['type', '--delay', '20', folder ? `${target}/` : target]);
  await sleep(500);
  execFileSync('xdotool', ['key', 'Return']);
  await waitFor(() => !windowNamed(title), { what: `the picker "${title}" to close` });
}

// The window as drawn. WebKit answers a screenshot only after its next paint,
// and a page whose motion rests (no input for a while) paints nothing: an
// input event for the page wakes its motion first.
export async function screenshot(driver) {
  await driver.executeScript("window.dispatchEvent(new Event('pointermove'))");
  return driver.takeScreenshot();
}

// Saves a screenshot of the window at 1200 x 800 and at the minimum 900 x 600
// into the build's e2e folder, as NAME-1200x800.png and NAME-900x600.png;
// `prepare` runs at each size before its picture (to scroll something into view).
export async function saveScreens(driver, name, { prepare = async () => {} } = {}) {
  const folder = process.env.KESTRAVON_E2E_ARTIFACTS ?? '.';
  fs.mkdirSync(folder, { recursive: true });
  const window = driver.manage().window();
  for (const [width, height] of [[900, 600], [1200, 800]]) {
    await window.setRect({ width, height });
    await waitFor(() => driver.executeScript('return window.innerWidth === arguments[0]', width), { what: `width ${width}` });
    await prepare();
    // Let the window paint at its new size before the picture is taken.
    await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    await sleep(800);
    fs.writeFileSync(path.join(folder, `${name}-${width}x${height}.png`), await screenshot(driver), 'base64');
  }
}

export { sleep };

// A session bus of the test's own: pass its address to the program as
// DBUS_SESSION_BUS_ADDRESS.
export async function startPrivateBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    daemon.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    daemon.on('exit', () => reject(new Error('dbus-daemon ended')));
  });
  return { address, stop: () => daemon.kill('SIGTERM') };
}

// Runs kestravon-service on the endpoint the page was built with, over a copy
// of the sample data; `adjust` may change the copy's catalogue first.
export async function startSampleService(adjust = () => {}) {
  const binary = process.env.KESTRAVON_SERVICE_BIN;
  const source = process.env.KESTRAVON_SOURCE_DIR;
  if (!binary || !source) throw new Error('KESTRAVON_SERVICE_BIN and KESTRAVON_SOURCE_DIR must be set');
  const endpoint = new URL(process.env.KESTRAVON_SERVICE_ENDPOINT ?? 'http://127.0.0.1:8790');
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'kestravon-e2e-service-'));
  fs.cpSync(path.join(source, 'service', 'sample'), data, { recursive: true });
  const cataloguePath = path.join(data, 'catalogue.json');
  const catalogue = JSON.parse(fs.readFileSync(cataloguePath, 'utf8'));
  adjust(catalogue);
  fs.writeFileSync(cataloguePath, JSON.stringify(catalogue));
  const child = spawn(binary, ['--data', data, '--port', endpoint.port || '80'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  let errors = '';
  child.stdout.on('data', (chunk) => { log += chunk; });
  child.stderr.on('data', (chunk) => { errors += chunk; });
  await waitFor(() => log.includes('listening') || child.exitCode !== null, { what: 'kestravon-service' });
  if (child.exitCode !== null) throw new Error(`kestravon-service did not start: ${errors.trim()}`);
  return {
    // The service's process, to pause (SIGSTOP) and resume (SIGCONT) it.
    pid: child.pid,
    requests: () => log.split('\n').filter((line) => /^[A-Z]+ \//.test(line)),
    // Resolves once the service has exited, so its port is free for the next run.
    async stop() {
      const exited = child.exitCode !== null || child.signalCode !== null
        ? Promise.resolve()
        : new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      child.stdout.destroy();
      child.stderr.destroy();
      await exited;
      fs.rmSync(data, { recursive: true, force: true });
    },
  };
}

// Drags files from the harness's drag source (KESTRAVON_E2E_DRAG_SOURCE) onto
// the screen point (x, y) with a real pointer, as a file manager would.
export async function dragFilesTo(files, [x, y]) {
  const binary = process.env.KESTRAVON_E2E_DRAG_SOURCE;
  if (!binary) throw new Error('KESTRAVON_E2E_DRAG_SOURCE must name the drag source');
  const source = spawn(binary, ['1420', '20', ...files], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve) => source.stdout.once('data', resolve));
    await sleep(300);
    execFileSync('xdotool', ['mousemove', '1500', '60']);
    await sleep(200);
    execFileSync('xdotool', ['mousedown', '1']);
    for (const [px, py] of [[1490, 62], [1470, 70], [1440, 90], [1380, 150], [1200, 250], [x + 20, y + 10], [x, y]]) {
      execFileSync('xdotool', ['mousemove', String(px), String(py)]);
      await sleep(100);
    }
    await sleep(300);
    execFileSync('xdotool', ['mouseup', '1']);
    await sleep(300);
  } finally {
    source.kill();
  }
}

// Answers the open GTK file chooser titled `title` with `target`, typed into
// its location field as a user would; `folder` for a folder chooser.
export async function answerChooser(title, target, { folder = false } = {}) {
  const id = await waitFor(() => windowNamed(title), { what: `the "${title}" dialog` });
  const key = (name) => execFileSync('xdotool', ['key', name]);
  // No window manager: focus the dialog directly.
  execFileSync('xdotool', ['windowfocus', '--sync', id]);
  await sleep(300);
  // A folder chooser opens on its Recent view, where it chooses nothing:
  // go to the home folder first (Alt+Home).
  if (folder) {
    key('alt+Home');
    await sleep(400);
  }
  key('ctrl+l');
  await sleep(200);
  execFileSync('xdotool', ['type', '--delay', '15', target]);
  await sleep(400);
  // Drop the name the entry completes inline, so Return takes the typed path.
  execFileSync('xdotool', ['windowfocus', '--sync', id]);
  if (folder) key('Delete');
  key('Return');
  return id;
}

// Writes the current page as a PNG into the run's artifacts folder.
export async function saveScreenshot(driver, name) {
  const folder = process.env.KESTRAVON_E2E_ARTIFACTS ?? '.';
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, `${name}.png`), await screenshot(driver), 'base64');
}

// Every visible text in the page that is cut without a tooltip holding its
// whole text: a box that hides what overflows it (or ends it with "…") while
// it holds more than it shows, or a text that reaches past an ancestor that
// hides its overflow. What lies beyond a scrolling box is not cut: the owner
// scrolls to it. Answers one line per cut text.
export function cutTexts(driver) {
  return driver.executeScript(`
    const hides = (value) => value === 'hidden' || value === 'clip';
    const scrolls = (s) => ['auto', 'scroll'].includes(s.overflowX) || ['auto', 'scroll'].includes(s.overflowY);
    const out = [];
    for (const el of document.querySelectorAll('body *')) {
      const own = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '');
      if (own.length === 0 || !el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
      const style = getComputedStyle(el);
      let cut = '';
      if ((hides(style.overflowX) || style.textOverflow === 'ellipsis') && el.scrollWidth > el.clientWidth + 1) cut = 'its width';
      else if (hides(style.overflowY) && el.scrollHeight > el.clientHeight + 1) cut = 'its height';
      else {
        const range = document.createRange();
        const rects = own.flatMap((node) => { range.selectNodeContents(node); return [...range.getClientRects()]; });
        for (let box = el.parentElement; box && box !== document.body && !cut; box = box.parentElement) {
          const s = getComputedStyle(box);
          if (scrolls(s)) break;
          const outer = box.getBoundingClientRect();
          const left = outer.left + box.clientLeft, top = outer.top + box.clientTop;
          for (const r of rects) {
            if (r.width === 0) continue;
            if (hides(s.overflowX) && (r.left < left - 1 || r.right > left + box.clientWidth + 1)) cut = 'an ancestor\\'s width';
            else if (hides(s.overflowY) && (r.top < top - 1 || r.bottom > top + box.clientHeight + 1)) cut = 'an ancestor\\'s height';
            if (cut) break;
          }
        }
      }
      if (!cut) continue;
      const text = el.textContent.trim();
      const tip = el.closest('[title]')?.getAttribute('title') ?? '';
      if (tip.includes(text)) continue;
      out.push(el.localName + ' cut by ' + cut + ': "' + text.slice(0, 120) + '"' + (tip ? ' (tooltip "' + tip.slice(0, 60) + '")' : ''));
    }
    return out;`);
}
