// Every screen at the smallest window, 900 x 600: no text that the owner
// needs may be cut without a tooltip holding its whole text. The Smart
// Compare comparison carries file paths far longer than a row. Each screen is
// also saved at 1200 x 800 and 900 x 600 for a look.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { cutTexts, inPage, resizeWindow, saveScreens, startSampleService, startShell, stopAll, waitFor } from './harness.mjs';

const source = process.env.KESTRAVON_SOURCE_DIR ?? path.resolve('../..');
const sample = path.join(source, 'service', 'sample');
const LONG = 'client/interface/components/station_selector_panel/preset_tables_for_every_station';
const MODIFIED = `${LONG}/radio_station_selector_panel_with_a_rather_long_name.lua`;
const ADDED = `${LONG}/newly_added_equaliser_presets_for_every_station.lua`;
const REMOVED = `${LONG}/removed_legacy_frequency_table_of_the_old_radio.lua`;
const ENCRYPTED = `${LONG}/encrypted_station_licence_for_the_premium_stations.lua`;

function write(file, bytes) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
}

describe('every screen at 900 x 600', () => {
  let service;
  let shell;
  let driver;
  let archive;

  const text = (css) => driver.executeScript('const e = document.querySelector(arguments[0]); return e && e.textContent', css);
  const exists = (css) => driver.executeScript('return !!document.querySelector(arguments[0])', css);
  const small = () => resizeWindow(driver, 900, 600);
  const open = async (id, title) => {
    await driver.findElement(By.id(`tut-nav-${id}`)).click();
    await waitFor(async () => (await text('main h1')) === title, { what: `the ${id} screen` });
  };
  // At 900 x 600: nothing cut; then the screen at both sizes for a look.
  const check = async (name) => {
    await small();
    await inPage(driver, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
    assert.deepEqual(await cutTexts(driver), [], `cut text on ${name}`);
    await saveScreens(driver, `words-${name}`);
    await small();
  };

  before(async () => {
    service = await startSampleService();
    shell = await startShell({ tour: true });
    driver = shell.driver;
    const server = path.join(shell.root, 'server');
    fs.cpSync(path.join(sample, 'server'), server, { recursive: true });
    const installed = path.join(server, 'resources', '[nordlys]', 'nl_radio');
    write(path.join(installed, MODIFIED), 'Presets = { 1 }\n');
    write(path.join(installed, REMOVED), 'Legacy = {}\n');
    // The sample update, with the long paths added.
    const unpacked = path.join(shell.root, 'update');
    execFileSync('unzip', ['-q', path.join(sample, 'updates', 'nl_radio_1.4.0_update.zip'), '-d', unpacked]);
    write(path.join(unpacked, 'nl_radio', MODIFIED), 'Presets = { 1, 2 }\n');
    write(path.join(unpacked, 'nl_radio', ADDED), 'Equaliser = {}\n');
    write(path.join(unpacked, 'nl_radio', ENCRYPTED), Buffer.from('CFX\x00\x01\x02 encrypted'));
    archive = path.join(shell.root, 'nl_radio_1.4.0_with_long_paths.zip');
    execFileSync('zip', ['-qr', archive, 'nl_radio'], { cwd: unpacked });
    const saved = await inPage(driver, `return await window.__KESTRAVON__.invoke('save_config',
      { cfg: { server_path: arguments[0], backup_path: null, auto_backup: true, max_backups: 10 } });`, server);
    assert.ok(saved.ok, saved.e);
  });
  after(() => stopAll(shell, service));

  it('finds a cut text without a tooltip, whether its own box or an ancestor cuts it', async () => {
    await small();
    const probe = (html) => driver.executeScript(`const probe = document.createElement('div');
      probe.id = 'kv-probe';
      probe.style.cssText = 'position: fixed; left: 300px; top: 300px; z-index: 999; background: #000; color: #fff';
      probe.innerHTML = arguments[0];
      document.body.append(probe);`, html);
    const cases = [
      ['<span style="display: block; width: 60px; overflow: hidden; text-overflow: ellipsis; white-space: nowrap">a long text in a narrow box</span>', 1],
      ['<div style="width: 60px; overflow: hidden"><span style="white-space: nowrap">a long text in a narrow box</span></div>', 1],
      ['<span title="a long text in a narrow box" style="display: block; width: 60px; overflow: hidden; text-overflow: ellipsis; white-space: nowrap">a long text in a narrow box</span>', 0],
      ['<div style="width: 60px; overflow: auto"><span style="white-space: nowrap">a long text in a scrolling box</span></div>', 0],
      ['<span style="display: block; width: 400px; overflow: hidden; text-overflow: ellipsis; white-space: nowrap">fits</span>', 0],
    ];
    for (const [html, found] of cases) {
      await probe(html);
      const cut = (await cutTexts(driver)).filter((line) => line.includes('a long text') || line.includes('fits'));
      await driver.executeScript('document.getElementById("kv-probe").remove()');
      assert.equal(cut.length, found, `${html}: ${cut.join('; ')}`);
    }
  });

  it('the first-run tour, every step', async () => {
    await waitFor(() => exists('#kv-tour[data-phase=welcome]'), { what: 'the welcome card' });
    await check('tour-welcome');
    await driver.findElement(By.xpath('//div[@id="kv-tour"]//button[normalize-space()="Let\'s Go →"]')).click();
    for (let step = 1; ; ++step) {
      await waitFor(() => exists(`#kv-tour[data-phase=steps][data-step="${step}"]`), { what: `tour step ${step}` });
      // Let the card settle where it points.
      await new Promise((r) => setTimeout(r, 500));
      await small();
      assert.deepEqual(await cutTexts(driver), [], `cut text on tour step ${step}`);
      const next = await driver.findElements(By.xpath('//div[@id="kv-tour"]//button[normalize-space()="Next →"]'));
      if (next.length === 0) break;
      await next[0].click();
    }
    await driver.findElement(By.xpath('//div[@id="kv-tour"]//button[normalize-space()="Finish ✓"]')).click();
    await waitFor(() => exists('#kv-tour[data-phase=complete]'), { what: 'the last tour card' });
    await new Promise((r) => setTimeout(r, 500));
    await check('tour-end');
    await driver.executeScript('localStorage.setItem("kv_tutorial_done", "1"); location.reload();');
    await waitFor(async () => {
      try { return (await exists('#tut-rescan')) && !(await exists('#kv-tour')); } catch { return false; }
    }, { what: 'the Dashboard without the tour' });
  });

  it('Dashboard, a news post, Scripts, Updates, Chained Updates and File Diff', async () => {
    await waitFor(async () => (await driver.executeScript(
      'return document.querySelectorAll("[data-testid=recent-update]").length')) > 0, { what: 'the scan' });
    await waitFor(() => exists('[data-testid=news-card]'), { what: 'the news' });
    await check('dashboard');
    await driver.findElement(By.css('[data-testid=news-card]')).click();
    await waitFor(() => exists('[data-testid=news-detail]'), { what: 'the post' });
    await check('news-detail');
    await driver.findElement(By.xpath('//a[.="Back to Dashboard"]')).click();

    await open('scripts', 'Installed Scripts');
    await waitFor(() => exists('[data-testid=script-row]'), { what: 'the rows' });
    await check('scripts');
    await driver.findElement(By.css('[data-testid=script-row][data-status=chained]')).click();
    await waitFor(async () => (await text('main h1')) === 'Chained Updates', { what: 'Chained Updates' });
    await check('chained');
    await open('scripts', 'Installed Scripts');
    await waitFor(() => exists('[data-testid=script-row][data-status=current]'), { what: 'the rows' });
    await driver.findElement(By.css('[data-testid=script-row][data-status=current]')).click();
    await waitFor(async () => (await text('main h1')) === 'File Diff', { what: 'File Diff' });
    await check('diff');

    await open('updates', 'Available Updates');
    await waitFor(() => exists('[data-testid=update-panel]'), { what: 'the updates' });
    await check('updates');
  });

  it('Smart Compare: the drop zone, the comparison with long paths, the merge editor and the result', async () => {
    await open('portal', 'Portal CFX — Smart Compare');
    await check('smart-compare-idle');
    // The window's drop reaches the page as this event (the real drop has its own test).
    await driver.executeScript(`window.dispatchEvent(new CustomEvent('kestravon:dragdrop',
      { detail: JSON.stringify({ type: 'drop', paths: [arguments[0]], position: { x: 400, y: 300 } }) }));`, archive);
    await waitFor(() => exists('[data-testid=comparison]'), { timeout: 20000, what: 'the comparison' });
    for (const section of ['escrow', 'deleted']) {
      await driver.findElement(By.css(`[data-section=${section}] > div`)).click();
    }
    await driver.executeScript('document.querySelector("main").scrollTop = 0;');
    const paths = await driver.executeScript(`return [...document.querySelectorAll('[data-file], [data-section] [title]')]
      .map((e) => e.getAttribute('title') ?? e.dataset.file)`);
    for (const long of [MODIFIED, ADDED, REMOVED]) assert.ok(paths.includes(long), `${long} listed with its tooltip`);
    // The long paths are cut at this size: the pass below relies on their tooltips.
    assert.ok(await driver.executeScript(`const e = document.querySelector('[data-file="${MODIFIED}"] [title]');
      return e.scrollWidth > e.clientWidth;`), 'the long path is cut');
    await check('smart-compare-comparison');
    await driver.executeScript('const m = document.querySelector("main"); m.scrollTop = m.scrollHeight;');
    await check('smart-compare-comparison-end');
    await driver.executeScript('document.querySelector("main").scrollTop = 0;');

    await driver.findElement(By.css(`[data-file="${MODIFIED}"]`)).click();
    await waitFor(() => exists('[role=dialog] [data-look]'), { what: 'the merge editor' });
    await check('merge-editor');
    await driver.findElement(By.xpath('//button[.="Cancel"]')).click();
    await waitFor(async () => !(await exists('[role=dialog]')), { what: 'the editor to close' });

    await driver.findElement(By.xpath('//button[.="🚀 Apply Selected Changes"]')).click();
    await waitFor(() => exists('[data-testid=apply-result]'), { timeout: 20000, what: 'the result' });
    await check('smart-compare-result');
  });

  it('Conflicts, Backups, Developers and Settings', async () => {
    await open('conflicts', 'Conflicts');
    await waitFor(() => exists('[data-testid=conflict-block]'), { what: 'the conflict files' });
    const header = await driver.findElement(By.css('[data-testid=conflict-block] [role=button]'));
    if ((await header.getAttribute('aria-expanded')) !== 'true') await header.click();
    await waitFor(async () => (await header.getAttribute('aria-expanded')) === 'true', { what: 'the line editor' });
    await check('conflicts');

    await open('backups', 'Backups');
    await waitFor(() => exists('[data-testid=backup-row]'), { what: 'the backup of the apply' });
    const stored = await driver.executeScript(`const c = [...document.querySelectorAll('main code')]
      .find((e) => e.parentElement.textContent.startsWith('Backups stored in: '));
      return [c.textContent, c.title];`);
    const folder = path.join(shell.root, 'appdata', 'Kestravon', 'backups');
    assert.deepEqual(stored, [folder, folder]);
    await check('backups');

    await open('devs', 'Developers');
    await waitFor(() => exists('main img'), { what: 'the partners' });
    await check('developers');

    await open('settings', 'Settings');
    const box = await driver.executeScript(`const b = document.querySelectorAll('[data-testid=value-box]')[1];
      return [b.textContent, b.title, b.scrollWidth <= b.clientWidth];`);
    assert.equal(box[1], folder);
    assert.ok(box[2], `${box[0]} fits its box`);
    assert.match(box[0], /…\/appdata\/Kestravon\/backups$/);
    await check('settings');
  });
});
