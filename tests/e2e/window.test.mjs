// The window during long commands: it keeps painting while a backup of a
// large folder runs, answers calls in the order they were made, closing it
// mid-command leaves the backup whole, and tens of MiB of answers reach the
// page whole without bringing the window down.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import { By } from 'selenium-webdriver';
import path from 'node:path';
import { inPage, makeLargeFolder, processAlive, programWindow, sleep, startPrivateBus, startShell, waitFor } from './harness.mjs';

// Enough files that the backup takes a good second on this kind of machine.
const FILES = 40000;

// Every backup folder of the store, with what its metadata says and what it holds.
function backupsOnDisk(root) {
  const store = path.join(root, 'appdata', 'Kestravon', 'backups');
  if (!fs.existsSync(store)) return [];
  return fs.readdirSync(store).map((id) => {
    const folder = path.join(store, id);
    const metaPath = path.join(folder, '.kestravon_backup.json');
    const meta = fs.existsSync(metaPath) ? JSON.parse(fs.readFileSync(metaPath, 'utf8')) : null;
    const files = fs.readdirSync(folder, { recursive: true })
      .filter((rel) => rel !== '.kestravon_backup.json' && fs.statSync(path.join(folder, rel)).isFile());
    return { id, folder, meta, files };
  });
}

function assertWholeCopy(backup, source) {
  assert.ok(backup.meta, `backup ${backup.id} has its metadata`);
  assert.equal(backup.meta.file_count, source.files.length);
  assert.deepEqual(backup.files.sort(), [...source.files].sort());
  const expected = fs.readFileSync(path.join(source.folder, source.files[0]));
  for (const rel of backup.files) {
    assert.ok(fs.readFileSync(path.join(backup.folder, rel)).equals(expected), `${rel} is whole`);
  }
}

describe('kestravon window during long commands', () => {
  let shell;
  let source;
  before(async () => {
    shell = await startShell();
    source = makeLargeFolder(shell.root, FILES);
  });
  after(async () => { await shell?.stop(); });

  it('keeps rendering frames during a backup and answers a second call after it', async () => {
    const r = await inPage(shell.driver, `
      const [scriptPath] = args;
      const kv = window.__KESTRAVON__;
      // Start once the page draws steadily, past the work of its start-up.
      await new Promise((resolve) => { let n = 0; const f = () => (++n < 10 ? requestAnimationFrame(f) : resolve()); requestAnimationFrame(f); });
      let frames = 0, running = true;
      const began = performance.now();
      const tick = () => { if (!running) return; ++frames; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
      const order = [];
      let ms = 0;
      const backup = kv.invoke('create_backup', { scriptPath, scriptSlug: 'large', reason: 'e2e' })
        .then((info) => { running = false; order.push('backup'); ms = performance.now() - began; return info; });
      await new Promise((resolve) => setTimeout(resolve, 30));
      const list = kv.invoke('list_backups', {}).then((l) => { order.push('list'); return l; });
      const [info, listed] = await Promise.all([backup, list]);
      return { frames, ms, order, id: info.id, count: info.file_count, listed: listed.backups.map((b) => b.id) };`,
    source.folder);
    assert.ok(r.ok, r.e);
    assert.equal(r.v.count, FILES);
    assert.deepEqual(r.v.order, ['backup', 'list']);
    // The listing ran after the backup had ended, so it holds it.
    assert.deepEqual(r.v.listed, [r.v.id]);
    assert.ok(r.v.frames > 10, `only ${r.v.frames} frames were drawn during the ${Math.round(r.v.ms)} ms of the backup`);
  });

  it('carries the class that the desktop entry names', async () => {
    const { id } = programWindow();
    for (const option of ['--class', '--classname']) {
      const found = execFileSync('xdotool', ['search', option, '^com\\.kestravon\\.agent$']).toString().trim().split('\n');
      assert.ok(found.includes(id), `${option}: ${found}`);
    }
  });

  it('lets a backup running when the window closes finish before the process ends', async () => {
    const before = new Set(backupsOnDisk(shell.root).map((b) => b.id));
    const { id, pid } = programWindow();
    await shell.driver.executeScript(`
      window.__KESTRAVON__.invoke('create_backup', { scriptPath: arguments[0], scriptSlug: 'closing', reason: 'e2e' });`,
    source.folder);
    // The backup is under way once its folder exists.
    await waitFor(() => backupsOnDisk(shell.root).some((b) => !before.has(b.id)), { interval: 5, what: 'the backup to start' });
    execFileSync(process.env.KESTRAVON_E2E_CLOSE_WINDOW, [id]);
    await waitFor(() => !processAlive(pid), { timeout: 60000, what: 'the program to end' });
    const made = backupsOnDisk(shell.root).filter((b) => !before.has(b.id));
    assert.equal(made.length, 1);
    assertWholeCopy(made[0], source);
  });
});

// A server with one script whose 20,000-line config differs from the
// archive's copy every thousandth line: its diff answer is a few MiB.
const CONFIG_LINES = 20000;
const configText = (version) => Array.from({ length: CONFIG_LINES }, (_, i) =>
  `Config.Entry${i} = { label = "entry ${i}", value = ${i % 1000 === 0 ? version : i}, enabled = true } -- padding`)
  .join('\n') + '\n';

function makeBigConfigUpdate(root) {
  const server = path.join(root, 'big-server');
  const script = path.join(server, 'resources', 'big_config');
  fs.mkdirSync(script, { recursive: true });
  const manifest = "fx_version 'cerulean'\ngame 'gta5'\n";
  fs.writeFileSync(path.join(script, 'fxmanifest.lua'), manifest);
  const local = configText('"local"');
  fs.writeFileSync(path.join(script, 'config.lua'), local);
  const staged = path.join(root, 'big-update', 'big_config');
  fs.mkdirSync(staged, { recursive: true });
  fs.writeFileSync(path.join(staged, 'fxmanifest.lua'), manifest);
  const archived = configText('"archive"');
  fs.writeFileSync(path.join(staged, 'config.lua'), archived);
  const zip = path.join(root, 'big_config_update.zip');
  execFileSync('zip', ['-qr', zip, 'big_config'], { cwd: path.dirname(staged) });
  return { server, zip, local, archived };
}

// 32-bit FNV-1a of a text; the page runs the same function over the texts it rebuilds.
const fnv = (text) => {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; ++i) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h;
};

describe('kestravon window receiving large answers', () => {
  let shell;
  let update;
  before(async () => {
    shell = await startShell();
    update = makeBigConfigUpdate(shell.root);
  });
  after(async () => { await shell?.stop(); });

  it('delivers 40 MiB of config diffs whole and stays up', async () => {
    const { pid } = programWindow();
    const r = await inPage(shell.driver, `
      const [serverPath, zipPath] = args;
      const kv = window.__KESTRAVON__;
      const hash = ${fnv};
      const calls = [];
      let total = 0;
      while (total < 40 * 1024 * 1024) {
        const diff = await kv.invoke('read_config_diff', { serverPath, zipPath, filePath: 'config.lua' });
        const local = [], zip = [];
        for (const op of diff.operations) {
          for (const line of op.lines ?? []) { local.push(line.text); zip.push(line.text); }
          for (const line of op.local_lines ?? []) local.push(line.text);
          for (const line of op.zip_lines ?? []) zip.push(line.text);
        }
        const size = JSON.stringify(diff).length;
        total += size;
        calls.push({ size, changes: diff.change_count, localLines: diff.local_line_count,
          local: hash(local.join('\\n') + '\\n'), zip: hash(zip.join('\\n') + '\\n') });
      }
      const after = await kv.invoke('list_backups', {});
      return { total, calls, listed: after.backups.length };`,
    update.server, update.zip);
    assert.ok(r.ok, r.e);
    assert.ok(r.v.total >= 40 * 1024 * 1024);
    const expected = { changes: CONFIG_LINES / 1000, localLines: CONFIG_LINES, local: fnv(update.local), zip: fnv(update.archived) };
    r.v.calls.forEach(({ size, ...call }, i) => {
      assert.ok(size > 2 * 1024 * 1024, `answer ${i} is ${size} bytes`);
      assert.deepEqual(call, expected, `answer ${i}`);
    });
    assert.equal(r.v.listed, 0);
    assert.ok(processAlive(pid), 'the program is still running');
  });

  // WebKit lets go of the script context of its messages after 10 idle
  // seconds; a call answered later still needs the context it came in.
  it('answers a call held past the idle time and goes on answering', async () => {
    const { pid } = programWindow();
    await shell.driver.executeScript(`window.__e2ePick = undefined;
      window.__KESTRAVON__.dialog.open({}).then((v) => { window.__e2ePick = { v }; }, (e) => { window.__e2ePick = { e }; });`);
    const picker = await waitFor(() => {
      try { return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Open File$']).toString().trim().split('\n')[0]; }
      catch { return ''; }
    }, { what: 'the file picker' });
    await sleep(11000);
    execFileSync('xdotool', ['windowfocus', '--sync', picker]);
    execFileSync('xdotool', ['key', 'Escape']);
    assert.deepEqual(await waitFor(() => shell.driver.executeScript('return window.__e2ePick'), { what: 'the answer' }), { v: null });
    const r = await inPage(shell.driver, `
      const [serverPath, zipPath] = args;
      const sizes = [];
      for (let i = 0; i < 4; ++i) {
        const diff = await window.__KESTRAVON__.invoke('read_config_diff', { serverPath, zipPath, filePath: 'config.lua' });
        sizes.push(diff.local_line_count);
      }
      return sizes;`,
    update.server, update.zip);
    assert.ok(r.ok, r.e);
    assert.deepEqual(r.v, Array(4).fill(CONFIG_LINES));
    assert.ok(processAlive(pid), 'the program is still running');
  });
});

// A session bus of the test's own, watched by dbus-monitor: what the program
// asks the desktop's notification service to show.
async function startWatchedBus() {
  const bus = await startPrivateBus();
  const { address } = bus;
  const monitor = spawn('dbus-monitor', ['--address', address, "interface='org.freedesktop.Notifications'"],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  let seen = '';
  monitor.stdout.on('data', (chunk) => { seen += chunk; });
  await waitFor(() => seen.includes('NameAcquired'), { what: 'dbus-monitor' });
  return {
    address,
    seen: () => seen,
    stop() { monitor.kill('SIGTERM'); bus.stop(); },
  };
}

describe('kestravon notifications', () => {
  let bus;
  let shell;
  before(async () => {
    bus = await startWatchedBus();
    shell = await startShell({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  });
  after(async () => {
    await shell?.stop();
    bus?.stop();
  });

  it('grants the page notifications and shows them through the desktop service', async () => {
    assert.equal(await shell.driver.executeScript('return Notification.permission'), 'granted');
    // A request made by a click reaches the shell, which grants it for the application's origin.
    await shell.driver.executeScript(`
      const b = document.createElement('button');
      b.id = 'ask-notify'; b.textContent = 'ask';
      b.style = 'position:fixed;top:300px;left:600px;z-index:9999';
      b.onclick = () => Notification.requestPermission().then((p) => { window.__asked = p; });
      document.body.appendChild(b);`);
    await shell.driver.findElement(By.id('ask-notify')).click();
    assert.equal(await waitFor(() => shell.driver.executeScript('return window.__asked'), { what: 'the answer' }), 'granted');
    await shell.driver.executeScript(`
      new Notification('Kestravon Update Available', { body: 'v9.9.9 is available. New features and improvements.' });`);
    await waitFor(() => bus.seen().includes('member=Notify'), { what: 'a Notify call' });
    const call = bus.seen().slice(bus.seen().indexOf('member=Notify'));
    for (const text of ['"Kestravon"', '"com.kestravon.agent"', '"Kestravon Update Available"',
      '"v9.9.9 is available. New features and improvements."']) {
      assert.ok(call.includes(text), `${text} in ${call}`);
    }
  });
});
