// Conflicts and Backups screens in the real window (run by bench/manage_screens.sh
// under Xvfb): how long a long conflict file takes from opening its block to
// its rows painted, against the same rows drawn whole as plain elements; and
// how long 500 backups take from the click on Backups to their rows painted.
// Every figure is the median of several runs (BENCH_RUNS; the peer
// BENCH_PEER_RUNS), next to what two idle frames cost (the window paints its
// animated background in software here).
import fs from 'node:fs';
import path from 'node:path';
import { inPage, startShell, stopAll, waitFor } from '../tests/e2e/harness.mjs';

const LINES = Number(process.env.BENCH_LINES ?? 20000);
const BACKUPS = Number(process.env.BENCH_BACKUPS ?? 500);
const RUNS = Number(process.env.BENCH_RUNS ?? 7);
// Drawing every row at once takes up to a minute here: one run of the peer.
const PEER_RUNS = Number(process.env.BENCH_PEER_RUNS ?? 1);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;

function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

async function page(driver, body, ...args) {
  const r = await inPage(driver, body, ...args);
  if (!r.ok) throw new Error(r.e);
  return r.v;
}

const FRAMES = 'const frame = () => new Promise((r) => requestAnimationFrame(() => r()));';

const shell = await startShell();
const { driver } = shell;
await driver.manage().setTimeouts({ script: 600000 });
try {
  const server = path.join(shell.root, 'server');
  const big = path.join(server, 'resources', 'kv_big');
  const lines = (edit) => Array.from({ length: LINES }, (_, i) => `Config.V${i} = ${edit && i % 10 === 0 ? i + 1 : i}`).join('\n');
  write(path.join(big, 'fxmanifest.lua'), "fx_version 'cerulean'\n");
  write(path.join(big, 'config.lua'), `-- custom\n${lines(false)}\n`);
  write(path.join(big, 'config.lua.kestravon-new'), `-- custom\n${lines(true)}\n`);
  const store = path.join(shell.root, 'appdata', 'Kestravon', 'backups');
  for (let i = 0; i < BACKUPS; i++) {
    const id = `kv_many${String(i).padStart(4, '0')}_20250101_000000`;
    write(path.join(store, id, '.kestravon_backup.json'), JSON.stringify({
      id, script_slug: `kv_many${i}`, script_path: path.join(big), backup_path: path.join(store, id),
      created_at: `2025-01-01T00:${String(Math.floor(i / 60) % 60).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}+00:00`,
      file_count: 3, size_bytes: 1000 + i, reason: 'Manual',
    }, null, 2));
  }
  await page(driver, `await window.__KESTRAVON__.invoke('save_config', { cfg: arguments[0] });
    localStorage.setItem('kv_tutorial_done', '1');`, { server_path: server, backup_path: null, auto_backup: true, max_backups: 10 });
  await driver.navigate().refresh();
  await waitFor(() => driver.executeScript('return !!document.getElementById("tut-nav-conflicts")'), { what: 'the sidebar' });

  await new Promise((resolve) => setTimeout(resolve, 2000));
  const idle = [];
  for (let run = 0; run < RUNS; run++) {
    idle.push(await page(driver, `${FRAMES} const start = performance.now(); await frame(); await frame(); return performance.now() - start;`));
  }

  await driver.executeScript('document.getElementById("tut-nav-conflicts").click()');
  await waitFor(() => driver.executeScript('return !!document.querySelector("[data-testid=conflict-block] [role=button]")'),
    { what: 'the conflict', timeout: 60000 });
  const open = [];
  const open_render = [];
  let drawn = 0;
  for (let run = 0; run < RUNS; run++) {
    const r = await page(driver, `${FRAMES}
      const header = document.querySelector('[data-testid=conflict-block] [role=button]');
      if (header.getAttribute('aria-expanded') === 'true') { header.click(); await frame(); await frame(); }
      const start = performance.now();
      header.click();
      // The render runs in a microtask after the click; a task later it is done.
      await new Promise((r) => setTimeout(r, 0));
      const rendered = performance.now() - start;
      await frame();
      await frame();
      return { ms: performance.now() - start, rendered, rows: document.querySelectorAll('[data-row]').length };`);
    open.push(r.ms);
    open_render.push(r.rendered);
    drawn = r.rows;
  }

  await driver.executeScript('document.getElementById("tut-nav-settings").click()');
  const listed = [];
  const rows = [];
  const painted = [];
  for (let run = 0; run < RUNS; run++) {
    listed.push(await page(driver, `const start = performance.now();
      await window.__KESTRAVON__.invoke('list_backups', { scriptSlug: null });
      return performance.now() - start;`));
    const r = await page(driver, `${FRAMES}
      const wanted = arguments[0];
      const drawn = new Promise((resolve) => {
        const seen = new MutationObserver(() => {
          if (document.querySelectorAll('[data-testid=backup-row]').length >= wanted) { seen.disconnect(); resolve(); }
        });
        seen.observe(document.querySelector('main'), { childList: true, subtree: true });
      });
      const start = performance.now();
      document.getElementById('tut-nav-backups').click();
      await drawn;
      const rows = performance.now() - start;
      await frame();
      await frame();
      const painted = performance.now() - start;
      document.getElementById('tut-nav-settings').click();
      await frame();
      return { rows, painted };`, BACKUPS);
    rows.push(r.rows);
    painted.push(r.painted);
  }

  // The peer: every row of the same comparison drawn at once as plain elements.
  // Last, since the window answers the driver badly for a while after it.
  const whole = [];
  for (let run = 0; run < PEER_RUNS; run++) {
    whole.push(await page(driver, `${FRAMES}
      const rows = arguments[0];
      const start = performance.now();
      const area = document.createElement('div');
      area.style.cssText = 'position:fixed;left:220px;top:60px;width:900px;max-height:450px;overflow-y:auto;z-index:9;' +
        'background:#0a0e17;font:11px monospace';
      for (let i = 0; i <= rows; i++) {
        const row = document.createElement('div');
        row.style.cssText = 'display:grid;grid-template-columns:44px 1fr 44px 1fr;line-height:17px';
        for (const text of [String(i + 1), 'Config.V' + i + ' = ' + i, String(i + 1), 'Config.V' + i + ' = ' + (i % 10 ? i : i + 1)]) {
          const cell = document.createElement('div');
          cell.style.cssText = 'white-space:pre-wrap;overflow-wrap:anywhere;padding:1px 8px';
          cell.textContent = text;
          row.append(cell);
        }
        area.append(row);
      }
      document.body.append(area);
      await frame();
      await frame();
      const took = performance.now() - start;
      area.remove();
      await frame();
      return took;`, LINES));
  }

  console.log(`two idle frames: ${ms(median(idle))}`);
  console.log(`Conflicts, ${LINES + 2}-line comparison: open to painted ${ms(median(open))}, ` +
    `of which rendering ${ms(median(open_render))} (${drawn} rows drawn); ` +
    `all rows as plain elements ${ms(median(whole))} (ratio ${(median(open) / median(whole)).toFixed(2)})`);
  console.log(`Backups, ${BACKUPS} backups: list_backups ${ms(median(listed))}; click to rows ${ms(median(rows))}, ` +
    `to painted ${ms(median(painted))}`);
  console.log(`medians of ${RUNS} runs (the plain elements: ${PEER_RUNS})`);
} finally {
  await stopAll(shell);
}
