// The management screens in the real window against a fixture server: settle
// the conflict files an update left, roll back and delete backups, change the
// settings through the real folder dialog, see the partners with their logos.
// Long conflict files and many backups are worked through too; their timings
// are bench/manage_screens.sh's.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { answerPicker, inPage, saveScreens, startSampleService as startService, startShell, stopAll, waitFor } from './harness.mjs';

const SLUG = 'kv_garage';
const LOCAL_CONFIG = ['-- custom', 'Config = {}', 'Config.A = 1', 'Config.B = 2', 'Config.C = 3', 'Config.D = 4', ''].join('\n');
const NEW_CONFIG = ['-- Kestravon garage config', 'Config = {}', 'Config.A = 10', 'Config.B = 20', 'Config.C = 3', 'Config.D = 40', ''].join('\n');
const LOCAL_SETTINGS = '-- edited\nSettings = { speed = 2 }\n';
const NEW_SETTINGS = 'Settings = { speed = 3, fuel = true }\n';

function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

// Every file below `folder` (relative path → bytes), leaving out `skip`.
function tree(folder, skip = new Set()) {
  const files = {};
  for (const entry of fs.readdirSync(folder, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const full = path.join(entry.parentPath, entry.name);
    const rel = path.relative(folder, full);
    if (!skip.has(rel)) files[rel] = fs.readFileSync(full, 'utf8');
  }
  return files;
}

describe('kestravon management screens', () => {
  let service;
  let shell;
  let driver;
  let server;
  let script;
  let env;
  let applyBackup;

  // One command through tools/kestravon-invoke, with the window's settings folder.
  const invoke = (command, args) => JSON.parse(execFileSync(
    path.join(process.env.KESTRAVON_SOURCE_DIR, 'tools', 'kestravon-invoke'), [command, JSON.stringify(args)], { env },
  ).toString());
  const appdata = () => path.join(shell.root, 'appdata', 'Kestravon');
  const readConfig = () => JSON.parse(fs.readFileSync(path.join(appdata(), 'config.json'), 'utf8'));
  const heading = () => driver.executeScript('const h = document.querySelector("main h1"); return h && h.textContent');
  // -1 while the window cannot answer (it may lag behind after long work).
  const count = (selector) => driver.executeScript('return document.querySelectorAll(arguments[0]).length', selector)
    .catch(() => -1);
  const text = (selector) => driver.executeScript('const e = document.querySelector(arguments[0]); return e && e.textContent', selector);

  async function open(id, title) {
    await driver.findElement(By.id(`tut-nav-${id}`)).click();
    await waitFor(async () => (await heading()) === title, { what: `the ${id} screen` });
  }

  // The conflict block whose file is relPath, with its header; null while the
  // list is not (or no longer) on screen, as during a reload.
  async function block(relPath) {
    try {
      const blocks = await driver.findElements(By.css('[data-testid=conflict-block]'));
      for (const b of blocks) {
        const header = await b.findElement(By.css('[role=button]'));
        if ((await header.getText()).includes(relPath)) return { block: b, header };
      }
    } catch {
      // Replaced while being read.
    }
    return null;
  }

  async function acceptDialog(expected) {
    const dialog = await waitFor(async () => {
      try { return await driver.switchTo().alert(); } catch { return null; }
    }, { what: 'the dialog' });
    const shown = await dialog.getText();
    await dialog.accept();
    if (expected) assert.match(shown, expected);
    return shown;
  }

  before(async () => {
    service = await startService();
    shell = await startShell();
    driver = shell.driver;
    env = {
      ...process.env,
      APPDATA: path.join(shell.root, 'appdata'),
      XDG_CONFIG_HOME: path.join(shell.root, 'config'),
      KESTRAVON_BUILD_DIR: process.env.KESTRAVON_BUILD_DIR,
    };
    server = path.join(shell.root, 'server');
    script = path.join(server, 'resources', '[garages]', SLUG);
    write(path.join(script, 'fxmanifest.lua'), "fx_version 'cerulean'\nversion '1.0.0'\n");
    write(path.join(script, 'config.lua'), LOCAL_CONFIG);
    write(path.join(script, 'shared', 'settings.lua'), LOCAL_SETTINGS);
    write(path.join(script, 'client.lua'), 'print("v1")\n');
    const update = path.join(shell.root, 'update', SLUG);
    write(path.join(update, 'fxmanifest.lua'), "fx_version 'cerulean'\nversion '1.1.0'\n");
    write(path.join(update, 'config.lua'), NEW_CONFIG);
    write(path.join(update, 'shared', 'settings.lua'), NEW_SETTINGS);
    write(path.join(update, 'client.lua'), 'print("v1.1")\n');
    const zip = path.join(shell.root, 'kv_garage_1.1.0.zip');
    execFileSync('zip', ['-qr', zip, SLUG], { cwd: path.dirname(update) });

    invoke('save_config', { cfg: { server_path: server, backup_path: null, auto_backup: true, max_backups: 10 } });
    const result = invoke('apply_update', {
      serverPath: server, zipPath: zip,
      manifest: {
        script_slug: SLUG, previous_version: '1.0.0', new_version: '1.1.0', changed_files: [], protected_files: [],
        sql_required: false, sql_files: [], force_replace: false,
      },
    });
    assert.equal(result.conflicts, 2, JSON.stringify(result));
    applyBackup = result.backup_id;
    assert.ok(fs.existsSync(path.join(script, 'config.lua.kestravon-new')));
    // The first-run tour would cover the screens.
    await driver.executeScript('localStorage.setItem("kv_tutorial_done", "1");');
    await driver.navigate().refresh();
    await waitFor(() => driver.executeScript('return !!document.getElementById("tut-nav-conflicts")'), { what: 'the sidebar' });
  });

  after(() => stopAll(shell, service));

  it('settles one conflict file by a line merge and the other by keeping mine', async () => {
    await open('conflicts', 'Conflicts');
    assert.equal(await text('main h1 + p'), '2 config files need manual review');
    let config = await waitFor(() => block('config.lua'), { what: 'the config.lua block' });
    if ((await config.header.getAttribute('aria-expanded')) !== 'true') await config.header.click();
    await saveScreens(driver, 'conflicts');
    config = await block('config.lua');

    // Differences: 0 the first line, 1 Config.A, 2 Config.B, 3 Config.D. Take A and B from the developer.
    const cellOf = (diff, side) => config.block.findElement(By.css(`[data-d="${diff}"][data-s="${side}"]`));
    await (await cellOf(1, 'theirs')).click();
    await driver.actions().keyDown(Key.SHIFT).click(await cellOf(2, 'theirs')).keyUp(Key.SHIFT).perform();
    const toolbar = await config.block.findElement(By.css('[data-testid=conflict-editor] > div')).getText();
    assert.match(toolbar, /4 differences\s*·\s*2 keeping mine\s*·\s*2 accepting theirs/);
    await config.block.findElement(By.xpath(".//button[normalize-space()='Apply Merged']")).click();
    await waitFor(async () => (await text('[role=status]'))?.includes('Merged content written — conflict resolved'),
      { what: 'the merge notice' });
    assert.equal(fs.readFileSync(path.join(script, 'config.lua'), 'utf8'),
      ['-- custom', 'Config = {}', 'Config.A = 10', 'Config.B = 20', 'Config.C = 3', 'Config.D = 4', ''].join('\n'));
    assert.ok(!fs.existsSync(path.join(script, 'config.lua.kestravon-new')));

    const settings = await waitFor(() => block('shared/settings.lua'), { what: 'the settings block' });
    assert.equal(await text('main h1 + p'), '1 config file need manual review');
    const keep = (await settings.header.getAttribute('aria-expanded')) === 'true'
      ? settings.block.findElement(By.xpath(".//button[normalize-space()='Keep All Mine']"))
      : settings.header.findElement(By.xpath(".//button[normalize-space()='Keep Mine']"));
    await (await keep).click();
    await waitFor(async () => (await text('main'))?.includes('✅ No Conflicts'), { what: 'the empty list' });
    assert.match(await text('[role=status]'), /Kept your version — conflict file removed/);
    assert.equal(fs.readFileSync(path.join(script, 'shared', 'settings.lua'), 'utf8'), LOCAL_SETTINGS);
    assert.ok(!fs.existsSync(path.join(script, 'shared', 'settings.lua.kestravon-new')));
  });

  it('rolls a script back to the backup its update made, and deletes backups', async () => {
    const store = path.join(appdata(), 'backups');
    const extra = path.join(server, 'resources', 'kv_extra');
    write(path.join(extra, 'fxmanifest.lua'), "fx_version 'cerulean'\n");
    const doomed = invoke('create_backup', { scriptPath: extra, scriptSlug: 'kv_extra', reason: 'Manual' }).id;
    const vanishing = invoke('create_backup', { scriptPath: extra, scriptSlug: 'kv_vanishing', reason: 'Manual' }).id;
    await open('backups', 'Backups');
    await waitFor(async () => (await count('[data-testid=backup-row]')) === 3, { what: 'three rows' });
    assert.match(await text('main'), /across 3 backups\./);
    await saveScreens(driver, 'backups');

    const row = async (id) => driver.findElement(By.xpath(`//*[@data-testid='backup-row'][.//*[text()='${id}']]`));
    assert.notDeepEqual(tree(script), tree(path.join(store, applyBackup), new Set(['.kestravon_backup.json'])));
    await (await row(applyBackup)).findElement(By.xpath(".//button[normalize-space()='Rollback']")).click();
    await acceptDialog(/^Rollback kv_garage to backup from .+\?\n\nThis will replace ALL current files with the backup version\.$/);
    await waitFor(async () => (await text('[role=status]'))?.includes(`Restored kv_garage from backup ${applyBackup}`),
      { what: 'the restore message' });
    assert.deepEqual(tree(script), tree(path.join(store, applyBackup), new Set(['.kestravon_backup.json'])));
    assert.equal(fs.readFileSync(path.join(script, 'client.lua'), 'utf8'), 'print("v1")\n');

    await (await row(doomed)).findElement(By.css('button[title="Delete backup"]')).click();
    await acceptDialog(new RegExp(`^Delete backup ${doomed}\\? This cannot be undone\\.$`));
    await waitFor(async () => (await count('[data-testid=backup-row]')) === 2, { what: 'two rows' });
    assert.match(await text('[role=status]'), new RegExp(`Deleted backup ${doomed}`));
    assert.ok(!fs.existsSync(path.join(store, doomed)));

    // Removed behind the program's back: the failure, and the row stays.
    fs.rmSync(path.join(store, vanishing), { recursive: true });
    await (await row(vanishing)).findElement(By.css('button[title="Delete backup"]')).click();
    await acceptDialog();
    await waitFor(async () => (await text('[role=alert]'))?.includes(`Delete failed: Backup not found: ${vanishing}`),
      { what: 'the failure' });
    assert.equal((await count('[data-testid=backup-row]')), 2);
  });

  it('changes the server folder through the real dialog and toggles Auto-Backup', async () => {
    const chosen = path.join(shell.root, 'another server');
    fs.mkdirSync(chosen, { recursive: true });
    await open('settings', 'Settings');
    await driver.findElement(By.css('#tut-serverpath button')).click();
    await answerPicker('Select FiveM Server Directory', chosen, { folder: true });
    await waitFor(async () => (await text('#tut-serverpath'))?.includes(chosen), { what: 'the chosen folder' });
    await waitFor(() => readConfig().server_path === chosen, { what: 'config.json with the folder' });
    await driver.findElement(By.css('[role=switch]')).click();
    await waitFor(() => readConfig().auto_backup === false, { what: 'config.json with Auto-Backup off' });
    assert.deepEqual(readConfig(), { server_path: chosen, backup_path: null, auto_backup: false, max_backups: 10 });
    assert.ok(await text('main').then((t) => t.includes('Settings saved')));
    await saveScreens(driver, 'settings');
  });

  it('shows the partners with the logos the service serves', async () => {
    await open('devs', 'Developers');
    await waitFor(async () => (await count('[data-testid=partner-card]')) === 5,
      { what: 'the partners of the sync', timeout: 20000 });
    const logos = await waitFor(async () => {
      const state = await driver.executeScript(`return [...document.querySelectorAll('[data-testid=partner-card] img')]
        .map((img) => [img.complete, img.naturalWidth]);`);
      return state.length > 0 && state.every(([complete]) => complete) && state;
    }, { what: 'the logos' });
    assert.equal(logos.length, 4);
    assert.ok(logos.every(([, width]) => width > 0), JSON.stringify(logos));
    assert.ok(service.requests().some((line) => line.startsWith('GET /api/logo/')));
    await saveScreens(driver, 'developers');
  });

  it('works through a binary and a 50,000-line conflict file and lists hundreds of backups', async () => {
    const big = path.join(server, 'resources', 'kv_big');
    const lines = (edit) => Array.from({ length: 50000 }, (_, i) => `Config.V${i} = ${edit && i % 10 === 0 ? i + 1 : i}`).join('\n');
    write(path.join(big, 'fxmanifest.lua'), "fx_version 'cerulean'\n");
    write(path.join(big, 'config.lua'), `-- custom\n${lines(false)}\n`);
    write(path.join(big, 'config.lua.kestravon-new'), `-- custom\n${lines(true)}\n`);
    // A binary file beside it: no line merge is offered, Accept New still settles it.
    const binary = path.join(server, 'resources', 'kv_bin');
    write(path.join(binary, 'fxmanifest.lua'), "fx_version 'cerulean'\n");
    fs.writeFileSync(path.join(binary, 'data.json'), Buffer.from([0xff, 0xfe, 0x00, 0x41]));
    write(path.join(binary, 'data.json.kestravon-new'), '{"fuel": true}\n');
    invoke('save_config', { cfg: { server_path: server, backup_path: null, auto_backup: true, max_backups: 10 } });
    await open('conflicts', 'Conflicts');
    const data = await waitFor(() => block('data.json'), { what: 'the binary conflict', timeout: 60000 });
    if ((await data.header.getAttribute('aria-expanded')) !== 'true') await data.header.click();
    assert.match(await data.block.findElement(By.css('[data-testid=merge-blocked]')).getText(), /binary or not UTF-8/);
    assert.equal((await data.block.findElements(By.xpath(".//button[normalize-space()='Apply Merged']"))).length, 0);
    await data.block.findElement(By.xpath(".//button[normalize-space()='Accept All New']")).click();
    await waitFor(async () => (await text('[role=status]'))?.includes('Accepted developer version — original replaced'),
      { what: 'the accept notice' });
    assert.equal(fs.readFileSync(path.join(binary, 'data.json'), 'utf8'), '{"fuel": true}\n');

    const found = await waitFor(() => block('config.lua'), { what: 'the long conflict', timeout: 60000 });
    if ((await found.header.getAttribute('aria-expanded')) !== 'true') await found.header.click();
    assert.match(await found.header.getText(), /5000 diffs/);
    // Only the rows near the visible part are drawn; scrolling to the end draws the last ones.
    assert.ok((await count('[data-row]')) < 1000);
    await driver.executeScript('const a = document.querySelector("[data-testid=conflict-rows]"); a.scrollTop = a.scrollHeight;');
    await waitFor(async () => (await count('[data-row="49991"]')) === 1, { what: 'the last rows' });
    await (await found.block.findElement(By.css('[data-d="4999"][data-s="theirs"]'))).click();
    assert.match(await found.block.findElement(By.css('[data-testid=conflict-editor] > div')).getText(),
      /4999 keeping mine\s*·\s*1 accepting theirs/);
    await saveScreens(driver, 'conflicts-long');
    await found.block.findElement(By.xpath(".//button[normalize-space()='Keep All Mine']")).click();
    await waitFor(async () => (await text('main'))?.includes('✅ No Conflicts'), { what: 'the empty list', timeout: 30000 });

    const store = path.join(appdata(), 'backups');
    for (let i = 0; i < 500; i++) {
      const id = `kv_many${String(i).padStart(3, '0')}_20250101_000000`;
      write(path.join(store, id, '.kestravon_backup.json'), JSON.stringify({
        id, script_slug: `kv_many${i}`, script_path: big, backup_path: path.join(store, id),
        created_at: `2025-01-01T00:${String(Math.floor(i / 60)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}+00:00`,
        file_count: 3, size_bytes: 1000 + i, reason: 'Manual',
      }, null, 2));
    }
    // A folder without metadata is no backup.
    fs.mkdirSync(path.join(store, 'kv_stray_20250101_000000'));
    await open('backups', 'Backups');
    const stored = fs.readdirSync(store).filter((id) => fs.existsSync(path.join(store, id, '.kestravon_backup.json'))).length;
    assert.ok(stored > 500);
    await waitFor(async () => (await count('[data-testid=backup-row]')) === stored, { what: 'every backup', timeout: 30000 });
    assert.match(await text('main'), new RegExp(`across ${stored} backups\\.`));
    await saveScreens(driver, 'backups-many');
  });
});
