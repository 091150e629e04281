// Smart Compare in the real window, timed in the page:
//  - the merge editor on a 20,000-line configuration file with 1 % of its
//    lines changed, from the click on the file's row to the rows painted,
//    beside read_config_diff alone (through the bridge in the page, and
//    through tools/kestravon-invoke) in the same run;
//  - one "Keep Mine" click in a comparison of 5,000 modified files, from the
//    click to the repaint.
// Run by bench/smart_compare_ui.sh, which provides the X server and the paths.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By } from '../tests/e2e/node_modules/selenium-webdriver/index.js';
import { dragFilesTo, inPage, startSampleService, startShell, waitFor } from '../tests/e2e/harness.mjs';

const RUNS = Number(process.env.KESTRAVON_BENCH_RUNS ?? 7);
const LINES = 20000;
const FILES = 5000;
const top = process.env.KESTRAVON_SOURCE_DIR;
const build = process.env.KESTRAVON_BUILD_DIR;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (ms) => Math.round(ms * 10) / 10;

// Two installed resources and their updates: bench_cfg with a big config.lua
// (every 100th line changed), bench_files with FILES small Lua files that all differ.
function makeFixture(root) {
  const script = `
import os, sys, zipfile
root, lines, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
resources = os.path.join(root, 'server', 'resources')
manifest = "fx_version 'cerulean'\\ngame 'gta5'\\nversion '1.0.0'\\n"
def resource(name, installed, update):
    folder = os.path.join(resources, name)
    with zipfile.ZipFile(os.path.join(root, name + '.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
        for path, (old, new) in {'fxmanifest.lua': (manifest, manifest.replace('1.0.0', '1.1.0')), **installed}.items():
            os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
            open(os.path.join(folder, path), 'w').write(old)
            z.writestr(name + '/' + path, new)
local = [f"Config.Entry{i} = {{ label = 'entry {i}', value = {i} }}" for i in range(lines)]
new = [l.replace('value', 'amount') if i % 100 == 50 else l for i, l in enumerate(local)]
resource('bench_cfg', {'config.lua': ('\\n'.join(local) + '\\n', '\\n'.join(new) + '\\n')}, None)
resource('bench_files', {f'client/part_{i:05d}.lua': (f'-- part {i}\\nreturn {i}\\n', f'-- part {i}\\nreturn {i + 1}\\n') for i in range(files)}, None)
`;
  execFileSync('python3', ['-c', script, root, String(LINES), String(FILES)]);
  return {
    server: path.join(root, 'server'),
    config_archive: path.join(root, 'bench_cfg.zip'),
    files_archive: path.join(root, 'bench_files.zip'),
  };
}

function invokeMs(args) {
  const env = { ...process.env, KESTRAVON_BUILD_DIR: build };
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const start = process.hrtime.bigint();
    execFileSync(path.join(top, 'tools', 'kestravon-invoke'), args, { env, stdio: ['ignore', 'ignore', 'inherit'] });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return median(times);
}

// Records in the page the time of the next click and of the first frame
// painted after the condition holds; window.__bench resolves with the difference.
const ARM = `
  window.__bench = new Promise((resolve) => {
    let clicked = 0;
    addEventListener('click', () => { clicked = performance.now(); }, { capture: true, once: true });
    const ready = new Function(arguments[0]);
    const poll = () => {
      if (clicked && ready()) requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - clicked)));
      else setTimeout(poll, 1);
    };
    poll();
  });
  return true;`;
const measured = (driver) => driver.executeAsyncScript('const done = arguments[arguments.length - 1]; window.__bench.then(done);');

// A fresh window on the Smart Compare screen with the archive dropped and compared.
async function compared(fixture, archive, files) {
  const shell = await startShell();
  const { driver } = shell;
  await inPage(driver, `return await window.__KESTRAVON__.invoke('save_config',
    { cfg: { server_path: arguments[0], backup_path: null, auto_backup: true, max_backups: 10 } });`, fixture.server);
  await driver.executeScript('localStorage.setItem("kv_tutorial_done", "1"); location.reload();');
  await waitFor(() => driver.executeScript('return !!document.getElementById("tut-nav-portal")'), { what: 'the sidebar' });
  await driver.findElement(By.id('tut-nav-portal')).click();
  await waitFor(() => driver.executeScript('return !!document.getElementById("tut-upload")'), { what: 'the drop zone' });
  const dropped = Date.now();
  await dragFilesTo([archive], [700, 450]);
  await waitFor(() => driver.executeScript(`return document.querySelectorAll("[data-file]").length >= ${files}`),
    { timeout: 120000, what: 'the comparison' });
  return { shell, driver, drop_to_comparison_ms: Date.now() - dropped };
}

// The program is lost after a few MiB of command replies in one window (a
// JavaScriptCore trap in the shell), so each measurement of a 20,000-line
// diff gets a window of its own: one diff through the bridge, or one opening.
async function bridge_session(fixture) {
  const { shell, driver } = await compared(fixture, fixture.config_archive, 2);
  try {
    const args = { serverPath: fixture.server, zipPath: fixture.config_archive, filePath: 'config.lua' };
    const bridge = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const t = performance.now();
      window.__KESTRAVON__.invoke('read_config_diff', arguments[0]).then(
        (d) => done([performance.now() - t, d.change_count, d.operations.length]), (e) => done(String(e)));`, args);
    if (!Array.isArray(bridge)) throw new Error(bridge);
    return { bridge_ms: bridge[0], changes: bridge[1], operations: bridge[2] };
  } finally {
    await shell.stop();
  }
}

async function editor_session(fixture) {
  const { shell, driver } = await compared(fixture, fixture.config_archive, 2);
  try {
    await driver.executeScript(ARM, 'return document.querySelectorAll("[role=dialog] [data-row]").length > 0');
    await driver.findElement(By.css('[data-file="config.lua"] span')).click();
    const editor_ms = await measured(driver);
    const rows = await driver.executeScript('return document.querySelectorAll("[role=dialog] [data-row]").length');
    return { editor_ms, rows };
  } finally {
    await shell.stop();
  }
}

async function click_session(fixture) {
  const { shell, driver, drop_to_comparison_ms } = await compared(fixture, fixture.files_archive, FILES);
  try {
    const clicks = [];
    for (let i = 0; i < RUNS; i++) {
      const file = `client/part_${String(1000 + 7 * i).padStart(5, '0')}.lua`;
      await driver.executeScript(ARM,
        `return document.querySelector('[data-file="${file}"] button[aria-pressed=true]')?.textContent === 'Keep Mine'`);
      const buttons = await driver.findElements(By.css(`[data-file="${file}"] button`));
      await buttons[2].click();
      clicks.push(await measured(driver));
    }
    return { drop_to_comparison_ms, clicks };
  } finally {
    await shell.stop();
  }
}

async function main() {
  const service = await startSampleService();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kestravon-bench-compare-'));
  try {
    const fixture = makeFixture(scratch);
    const editors = [];
    const bridges = [];
    for (let i = 0; i < RUNS; i++) {
      bridges.push(await bridge_session(fixture));
      editors.push(await editor_session(fixture));
    }
    const diff_args = { serverPath: fixture.server, zipPath: fixture.config_archive, filePath: 'config.lua' };
    const diff_invoke_ms = invokeMs(['read_config_diff', JSON.stringify(diff_args)]);
    const start_invoke_ms = invokeMs(['get_config', '{}']);
    const { drop_to_comparison_ms, clicks } = await click_session(fixture);
    const editor_ms = median(editors.map((e) => e.editor_ms));
    const bridge_ms = median(bridges.map((b) => b.bridge_ms));
    console.log(JSON.stringify({
      config_lines: LINES,
      changed_lines: bridges[0].changes,
      diff_operations: bridges[0].operations,
      editor_rows_drawn: editors[0].rows,
      editor_click_to_paint_ms: round(editor_ms),
      editor_runs_ms: editors.map((e) => round(e.editor_ms)),
      read_config_diff_bridge_ms: round(bridge_ms),
      editor_beyond_command_ms: round(editor_ms - bridge_ms),
      read_config_diff_invoke_ms: round(diff_invoke_ms),
      invoke_process_baseline_ms: round(start_invoke_ms),
      modified_files: FILES,
      drop_to_comparison_ms,
      choice_click_to_paint_ms: round(median(clicks)),
      choice_click_worst_ms: round(Math.max(...clicks)),
      choice_runs_ms: clicks.map(round),
      runs: RUNS,
      note: 'page timers are coarsened to 1 ms',
    }, null, 2));
  } finally {
    service.stop();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

await main();
