// The Scripts screen in the real window (run by bench/scripts_screen.sh under
// Xvfb): the time from a click on "Rescan" to the list painted for the 1,000
// resources of the scan corpus, against `scan_resources` alone through
// tools/kestravon-invoke on the same folder in the same run; then the render
// time of a 2,000-row list. Prints one JSON line.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startService, startShell, waitFor } from '../tests/e2e/harness.mjs';

const RUNS = Number(process.env.KESTRAVON_BENCH_RUNS ?? 7);
const build = process.env.KESTRAVON_BUILD_DIR;
const top = process.env.KESTRAVON_SOURCE_DIR;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kestravon_bench_screen_'));
const corpus = path.join(scratch, 'corpus');
execFileSync(path.join(build, 'bench', 'scan_corpus'), [corpus]);
// 2,000 small resources: half framework by name, half untracked.
const many = path.join(scratch, 'many');
for (let r = 0; r < 2000; ++r) {
  const name = r % 2 ? `local_res${r}` : `esx_res${r}`;
  const folder = path.join(many, 'resources', `[cat${r % 10}]`, name);
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'fxmanifest.lua'), `fx_version 'cerulean'\ngame 'gta5'\nversion '1.${r % 10}.0'\n`);
  fs.writeFileSync(path.join(folder, 'client.lua'), `-- resource ${r}\n`);
}

// scan_resources alone, as a separate process, its reply thrown away.
function invoke_scan(folder) {
  const start = process.hrtime.bigint();
  const run = spawnSync(path.join(top, 'tools', 'kestravon-invoke'), ['scan_resources', JSON.stringify({ serverPath: folder })], {
    env: { ...process.env, KESTRAVON_BUILD_DIR: build }, stdio: ['ignore', 'ignore', 'inherit'],
  });
  if (run.status !== 0) throw new Error('kestravon-invoke scan_resources failed');
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// WebKitWebDriver now and then fails a call while the window's main thread is
// busy with a command; such a call is tried again.
async function retrying(call, tries = 20) {
  for (let attempt = 1; ; ++attempt) {
    try {
      return await call();
    } catch (err) {
      if (attempt >= tries || err?.name !== 'WebDriverError') throw err;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

const service = await startService();
const shell = await startShell();
const { driver } = shell;
const results = {};
try {
  await driver.executeScript('localStorage.setItem("kv_tutorial_done", "1"); setTimeout(() => location.reload(), 0);');
  await waitFor(async () => {
    try { return await driver.executeScript('return document.readyState === "complete" && !document.getElementById("kv-tour")'); } catch { return false; }
  }, { what: 'the reloaded page' });
  await waitFor(() => driver.executeScript('return !!document.getElementById("tut-nav-scripts")'), { what: 'the page' });
  const use_folder = (folder) => retrying(() => driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    window.__KESTRAVON__.invoke('save_config', { cfg: { server_path: arguments[0], backup_path: null, auto_backup: true, max_backups: 10 } })
      .then(() => done(true), (e) => done(String(e)));`, folder));
  // In the page: click, wait until the rows are in and the scan is over, then
  // for the frame after them; the milliseconds since the click land in
  // window.__bench_ms. Polled from here: while a command runs, the window's
  // main thread is busy and a waiting WebDriver call may fail.
  const timed_click = async (xpath, rows) => {
    await retrying(() => driver.executeScript(`const [xpath, rows] = [arguments[0], arguments[1]];
      window.__bench_ms = undefined;
      const button = document.evaluate(xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
      if (!button) { window.__bench_ms = 'no button ' + xpath; return; }
      const scanning = () => [...document.querySelectorAll('button')].some((b) => b.textContent === 'Scanning...');
      // A rescan must be seen running first; the observer sees every change,
      // also one that no frame ever showed.
      let seen_scan = !xpath.includes('Rescan');
      let finished = false;
      const check = () => {
        seen_scan ||= scanning();
        const count = document.querySelectorAll('[data-testid=script-row]').length;
        if (finished || !seen_scan || scanning() || count !== rows) return;
        finished = true;
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(() => { window.__bench_ms = performance.now() - start; }, 0));
      };
      const observer = new MutationObserver(check);
      observer.observe(document.querySelector('main'), { subtree: true, childList: true, characterData: true });
      const start = performance.now();
      setTimeout(() => button.click(), 0);`, xpath, rows));
    const ms = await waitFor(async () => {
      try {
        return await driver.executeScript('return window.__bench_ms');
      } catch (err) {
        if (err?.name === 'NoSuchSessionError') throw err;
        return undefined;
      }
    }, { timeout: 60000, interval: 20, what: `the list after ${xpath}` });
    if (typeof ms !== 'number') throw new Error(String(ms));
    return ms;
  };
  const rows = () => retrying(() => driver.executeScript('return document.querySelectorAll("[data-testid=script-row]").length'));

  // 1,000 resources of the scan corpus.
  if ((await use_folder(corpus)) !== true) throw new Error('save_config failed');
  await retrying(() => driver.executeScript('document.getElementById("tut-nav-scripts").click()'));
  await waitFor(async () => (await rows()) === 1000, { timeout: 60000, what: 'the first list' });
  invoke_scan(corpus);
  await timed_click('//button[.="Rescan"]', 1000);
  const screen_ms = [];
  const alone_ms = [];
  for (let i = 0; i < RUNS; ++i) {
    alone_ms.push(invoke_scan(corpus));
    screen_ms.push(await timed_click('//button[.="Rescan"]', 1000));
  }
  results.rescan_1000_ms = median(screen_ms);

  results.scan_resources_alone_1000_ms = median(alone_ms);
  results.ratio = results.rescan_1000_ms / results.scan_resources_alone_1000_ms;

  // 2,000 rows: the rescan, and the list rendered anew by a tab switch.
  if ((await use_folder(many)) !== true) throw new Error('save_config failed');
  await timed_click('//button[.="Rescan"]', 2000);
  const rescan_2000 = [];
  const render_2000 = [];
  for (let i = 0; i < RUNS; ++i) {
    rescan_2000.push(await timed_click('//button[.="Rescan"]', 2000));
    await timed_click('//button[starts-with(., "Framework (")]', 1000);
    render_2000.push(await timed_click('//button[starts-with(., "All (")]', 2000));
  }
  results.rescan_2000_ms = median(rescan_2000);
  results.scan_resources_alone_2000_ms = median(Array.from({ length: 3 }, () => invoke_scan(many)));
  results.render_2000_rows_ms = median(render_2000);
  results.runs = RUNS;
} finally {
  await shell.stop().catch(() => {});
  service.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
}
for (const key of Object.keys(results)) if (typeof results[key] === 'number') results[key] = Math.round(results[key] * 100) / 100;
console.log(JSON.stringify(results));
process.exit(0);
