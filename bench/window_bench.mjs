// The window's running cost, under Xvfb (run by bench/window.sh):
// - idle: CPU time of the program and its web processes over 30 s with the
//   Dashboard shown, after start-up has settled, and the web process's peak
//   memory; the same for a plain WebKitGTK view showing a static page;
// - responsiveness: the longest gap between two animation frames of the page
//   while a backup of about two seconds runs.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { inPage, makeLargeFolder, programWindow, sleep, startShell, waitFor } from '../tests/e2e/harness.mjs';

const IDLE_SECONDS = Number(process.env.KESTRAVON_IDLE_SECONDS ?? 30);
const SETTLE_SECONDS = 5;
const TICKS = 100;  // clock ticks per second of /proc/PID/stat on Linux

const { KESTRAVON_BIN: program, KESTRAVON_SERVICE_BIN: serviceBin, KESTRAVON_SOURCE_DIR: source,
  KESTRAVON_SERVICE_ENDPOINT: endpoint, KESTRAVON_PLAIN_WEBVIEW: plainView } = process.env;

function stat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]), name: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')) };
  } catch {
    return null;
  }
}

// `root` and every process under it.
function tree(root) {
  const all = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number);
  const parents = new Map(all.map((pid) => [pid, stat(pid)?.ppid]));
  const out = [root];
  for (let i = 0; i < out.length; ++i) for (const [pid, ppid] of parents) if (ppid === out[i]) out.push(pid);
  return out;
}

const cpuOf = (pids) => pids.reduce((sum, pid) => sum + (stat(pid)?.cpu ?? 0), 0);
const peakKiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
const webProcess = (pids) => pids.find((pid) => stat(pid)?.name.startsWith('WebKitWebProces'));

async function measureIdle(root) {
  await sleep(SETTLE_SECONDS * 1000);
  const pids = tree(root);
  const before = cpuOf(pids);
  await sleep(IDLE_SECONDS * 1000);
  const percent = ((cpuOf(pids) - before) / TICKS / IDLE_SECONDS) * 100;
  const web = webProcess(pids);
  return { cpu_percent_of_one_core: Number(percent.toFixed(2)), web_process_peak_mb: web ? Math.round(peakKiB(web) / 1024) : null,
    processes: pids.map((pid) => stat(pid)?.name) };
}

async function startService() {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'kestravon-bench-service-'));
  fs.cpSync(path.join(source, 'service', 'sample'), data, { recursive: true });
  const child = spawn(serviceBin, ['--data', data, '--port', new URL(endpoint).port || '80'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let log = '';
  child.stdout.on('data', (chunk) => { log += chunk; });
  await waitFor(() => log.includes('listening'), { what: 'kestravon-service' });
  return { stop() { child.kill('SIGTERM'); fs.rmSync(data, { recursive: true, force: true }); } };
}

async function kestravonFigures() {
  const service = await startService();
  const shell = await startShell();
  try {
    // The Dashboard without the first-run tour over it.
    await shell.driver.executeScript("localStorage.setItem('kv_tutorial_done', '1'); location.reload();");
    await waitFor(() => shell.driver.executeScript('return document.querySelector("[data-screen=dash]") !== null'),
      { what: 'the Dashboard' });
    const idle = await measureIdle(programWindow().pid);

    // A backup of about two seconds: grow the folder until it takes that long.
    let files = 40000;
    let frames;
    for (let round = 0; round < 3; ++round) {
      const folder = makeLargeFolder(path.join(shell.root, `r${round}`), files).folder;
      const r = await inPage(shell.driver, `
        const [scriptPath] = args;
        let last = performance.now(), longest = 0, count = 0, running = true;
        const tick = (t) => { if (!running) return; longest = Math.max(longest, t - last); last = t; ++count; requestAnimationFrame(tick); };
        await new Promise((r) => requestAnimationFrame((t) => { last = t; r(); }));
        requestAnimationFrame(tick);
        const begin = performance.now();
        await window.__KESTRAVON__.invoke('create_backup', { scriptPath, scriptSlug: 'bench', reason: 'bench' });
        running = false;
        const end = performance.now();
        return { command_ms: Math.round(end - begin), longest_frame_gap_ms: Math.round(Math.max(longest, end - last)), frames: count };`,
      folder);
      if (!r.ok) throw new Error(r.e);
      frames = { files, ...r.v };
      fs.rmSync(path.join(shell.root, `r${round}`), { recursive: true, force: true });
      if (r.v.command_ms >= 1800) break;
      files = Math.ceil((files * 2100) / Math.max(r.v.command_ms, 100));
    }
    return { idle, responsiveness: frames };
  } finally {
    await shell.stop();
    service.stop();
  }
}

async function plainFigures() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestravon-bench-plain-'));
  const page = path.join(dir, 'index.html');
  fs.writeFileSync(page, '<!doctype html><html lang="en"><meta charset="utf-8"><title>Static</title>' +
    '<body style="background:#050810;color:#e8edf5;font-family:sans-serif"><div id="root"><h1>Dashboard</h1>' +
    '<p>A static page of text with no animation.</p></div></body></html>');
  const env = { ...process.env, XDG_DATA_HOME: path.join(dir, 'data'), XDG_CACHE_HOME: path.join(dir, 'cache') };
  const child = spawn(plainView, ['--stay', `file://${page}`], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (chunk) => { out += chunk; });
  try {
    await waitFor(() => out.includes('first-render'), { timeout: 30000, what: 'the plain view' });
    return { idle: await measureIdle(child.pid) };
  } finally {
    child.kill('SIGTERM');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const ours = await kestravonFigures();
const peer = await plainFigures();
console.log(JSON.stringify({ idle_seconds: IDLE_SECONDS, kestravon: ours, plain_webview: peer }, null, 2));
const i = ours.idle, p = peer.idle, f = ours.responsiveness;
console.log(`idle CPU over ${IDLE_SECONDS} s: kestravon ${i.cpu_percent_of_one_core} % of one core, plain web view ${p.cpu_percent_of_one_core} %`);
console.log(`web process peak memory: kestravon ${i.web_process_peak_mb} MB, plain web view ${p.web_process_peak_mb} MB`);
console.log(`longest frame gap during a ${f.command_ms} ms backup (${f.files} files): ${f.longest_frame_gap_ms} ms over ${f.frames} frames`);
