// The window's running cost, under Xvfb (run by bench/window.sh), in rounds
// (KESTRAVON_BENCH_ROUNDS, 3 by default) whose medians are reported with the
// machine's load average, since other builds may share the machine:
// - idle: CPU time of the program and its web processes over 30 s with the
//   Dashboard shown, once the window has been left without input long enough
//   for its decorative motion to rest, and the web process's peak memory;
// - in motion: the same right after pointer input, while the background moves
//   (what the owner's window costs while they use it);
// - tour: a first start, idle on the tour's welcome card (also once its
//   motion rests);
// - the same idle figure for a plain WebKitGTK view showing a static page;
// - responsiveness (first round): the longest gap between two animation
//   frames of the page while a backup of about two seconds runs.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { inPage, makeLargeFolder, programWindow, sleep, startShell, waitFor } from '../tests/e2e/harness.mjs';

const IDLE_SECONDS = Number(process.env.KESTRAVON_IDLE_SECONDS ?? 30);
const ROUNDS = Number(process.env.KESTRAVON_BENCH_ROUNDS ?? 3);
const SETTLE_SECONDS = 5;
// Shorter than the time without input after which the motion rests.
const MOTION_SECONDS = 20;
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

async function measureCpu(root, seconds = IDLE_SECONDS, { settle = SETTLE_SECONDS } = {}) {
  await sleep(settle * 1000);
  const pids = tree(root);
  const before = cpuOf(pids);
  await sleep(seconds * 1000);
  const percent = ((cpuOf(pids) - before) / TICKS / seconds) * 100;
  const web = webProcess(pids);
  return { cpu_percent_of_one_core: Number(percent.toFixed(2)), web_process_peak_mb: web ? Math.round(peakKiB(web) / 1024) : null,
    load_average_1min: Number(os.loadavg()[0].toFixed(2)), processes: pids.map((pid) => stat(pid)?.name) };
}

const backgroundPaused = (driver) => driver.executeScript('return document.querySelector(".kv-bg")?.hasAttribute("data-paused") ?? null');

// Pointer input over the page, as the owner moving the mouse.
function movePointer(win) {
  for (const [x, y] of [[600, 400], [640, 430]]) execFileSync('xdotool', ['mousemove', '--window', win.id, String(x), String(y)]);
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

async function dashboardFigures({ responsiveness: wanted }) {
  const shell = await startShell();
  try {
    // The Dashboard without the first-run tour over it.
    await shell.driver.executeScript("localStorage.setItem('kv_tutorial_done', '1'); location.reload();");
    await waitFor(() => shell.driver.executeScript('return document.querySelector("[data-screen=dash]") !== null'),
      { what: 'the Dashboard' });
    const win = programWindow();
    await sleep(SETTLE_SECONDS * 1000);
    // A build whose motion never rests is measured after the same wait.
    await waitFor(() => backgroundPaused(shell.driver), { timeout: 45000, what: 'the background to rest' }).catch(() => {});
    const idle = { ...(await measureCpu(win.pid, IDLE_SECONDS, { settle: 0 })), paused_at_end: await backgroundPaused(shell.driver) };
    movePointer(win);
    const moving = { ...(await measureCpu(win.pid, MOTION_SECONDS, { settle: 0 })), paused_at_end: await backgroundPaused(shell.driver) };
    if (!wanted) return { idle, in_motion: moving };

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
    return { idle, in_motion: moving, responsiveness: frames };
  } finally {
    await shell.stop();
  }
}

// A first start: the tour's welcome card over the Dashboard.
async function tourFigures() {
  const shell = await startShell({ tour: true });
  try {
    await waitFor(() => shell.driver.executeScript('return document.querySelector("#kv-tour[data-phase=welcome]") !== null'),
      { what: 'the welcome card' });
    await sleep(SETTLE_SECONDS * 1000);
    await waitFor(() => backgroundPaused(shell.driver), { timeout: 45000, what: 'the background to rest' }).catch(() => {});
    return { ...(await measureCpu(programWindow().pid, IDLE_SECONDS, { settle: 0 })), paused_at_end: await backgroundPaused(shell.driver) };
  } finally {
    await shell.stop();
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
    return await measureCpu(child.pid);
  } finally {
    child.kill('SIGTERM');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const median = (xs) => { const s = xs.filter((x) => typeof x === 'number').sort((a, b) => a - b); return s.length ? s[Math.floor((s.length - 1) / 2)] : null; };

const service = await startService();
const rounds = [];
try {
  for (let round = 0; round < ROUNDS; ++round) {
    const dashboard = await dashboardFigures({ responsiveness: round === 0 });
    const tour = await tourFigures();
    const plain = await plainFigures();
    rounds.push({ dashboard, tour, plain });
    const fig = (f) => `${f.cpu_percent_of_one_core} % (load ${f.load_average_1min})`;
    console.error(`round ${round + 1}: dashboard idle ${fig(dashboard.idle)}, in motion ${fig(dashboard.in_motion)}, ` +
      `tour ${fig(tour)}, plain view ${fig(plain)}`);
  }
} finally {
  service.stop();
}
const frames = rounds[0].dashboard.responsiveness;
const pick = (get) => ({ cpu_percent_of_one_core: median(rounds.map((r) => get(r).cpu_percent_of_one_core)),
  load_average_1min: median(rounds.map((r) => get(r).load_average_1min)), web_process_peak_mb: median(rounds.map((r) => get(r).web_process_peak_mb)) });
const medians = { dashboard_idle: pick((r) => r.dashboard.idle), dashboard_in_motion: pick((r) => r.dashboard.in_motion),
  tour_idle: pick((r) => r.tour), plain_webview_idle: pick((r) => r.plain) };
console.log(JSON.stringify({ idle_seconds: IDLE_SECONDS, motion_seconds: MOTION_SECONDS, rounds, medians, responsiveness: frames }, null, 2));
const line = (m) => `${m.cpu_percent_of_one_core} % of one core (load average ${m.load_average_1min}, web process peak ${m.web_process_peak_mb} MB)`;
console.log(`medians of ${ROUNDS} rounds, idle over ${IDLE_SECONDS} s:`);
console.log(`  Dashboard idle      ${line(medians.dashboard_idle)}`);
console.log(`  Dashboard in motion ${line(medians.dashboard_in_motion)} (over ${MOTION_SECONDS} s after pointer input)`);
console.log(`  first start, tour   ${line(medians.tour_idle)}`);
console.log(`  plain web view      ${line(medians.plain_webview_idle)}`);
console.log(`longest frame gap during a ${frames.command_ms} ms backup (${frames.files} files): ${frames.longest_frame_gap_ms} ms over ${frames.frames} frames`);
