// The Smart Compare wizard in the real window: the sample update archive is
// dropped on the window with a real pointer, compared with a copy of the
// sample server, decided on per file, merged and applied; then the files on
// disk and the backup are checked.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import {
  dragFilesTo, inPage, openSmartCompare, saveServerFolder, screenshot, startSampleService, startShell, stopAll, waitFor,
} from './harness.mjs';

const source = process.env.KESTRAVON_SOURCE_DIR ?? path.resolve('../..');
const updates = path.join(source, 'service', 'sample', 'updates');
const ARCHIVE = path.join(updates, 'nl_radio_1.4.0_update.zip');
const NOT_A_ZIP = path.join(updates, 'not_an_archive.zip');
const UNREGISTERED = path.join(updates, 'nl_jingles_0.9.0.zip');
const INSTALLED = path.join(source, 'service', 'sample', 'server', 'resources', '[nordlys]', 'nl_radio');
// The window sits at (200, 100) on the screen; drop well inside its page.
const DROP_AT = [700, 450];
const artifacts = process.env.KESTRAVON_E2E_ARTIFACTS ?? '.';

const member = (name) => execFileSync('unzip', ['-p', ARCHIVE, `nl_radio/${name}`]);

/** Every file under a folder, relative, sorted. */
function listing(folder) {
  const out = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else out.push(path.relative(folder, full));
    }
  };
  walk(folder);
  return out.sort();
}

// The window's page; each describe below opens its own window.
let driver;

const text = (selector) =>
  driver.executeScript(`const e = document.querySelector(arguments[0]); return e && e.textContent`, selector);
const shoot = async (name) => {
  // Let the window paint what the page now holds.
  await inPage(driver, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
  await new Promise((r) => setTimeout(r, 250));
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, name), await screenshot(driver), 'base64');
};
const resize = async (width, height) => {
  await driver.manage().window().setRect({ x: 200, y: 100, width, height });
  await waitFor(async () => {
    const [w, h] = await driver.executeScript('return [window.innerWidth, window.innerHeight]');
    return w === width && h === height;
  }, { what: `the window at ${width} x ${height}` });
};
const saveServer = (serverPath) => saveServerFolder(driver, serverPath);
const banner = () => text('[role=alert]');
const openWizard = () => openSmartCompare(driver);

describe('Smart Compare in the window', () => {
  let service;
  let shell;
  let server;
  let installed;
  let before_apply;

  before(async () => {
    service = await startSampleService();
    shell = await startShell();
    driver = shell.driver;
    // A copy of the sample server, so the apply changes nothing in the tree.
    server = path.join(shell.root, 'server');
    fs.cpSync(path.join(source, 'service', 'sample', 'server'), server, { recursive: true });
    installed = path.join(server, 'resources', '[nordlys]', 'nl_radio');
    before_apply = Object.fromEntries(listing(installed).map((f) => [f, fs.readFileSync(path.join(installed, f))]));
    await saveServer(server);
    await openWizard();
  });
  after(() => stopAll(shell, service));

  it('shows the drop zone before any archive', async () => {
    assert.equal(await text('main h1'), 'Portal CFX — Smart Compare');
    assert.match(await text('#tut-upload'), /Drop ZIP file here to compare/);
    await shoot('smart-compare-idle-1200x800.png');
  });

  it('a dropped archive that is not a ZIP shows the command\'s message', async () => {
    await dragFilesTo([NOT_A_ZIP], DROP_AT);
    const shown = await waitFor(banner, { what: 'the error banner' });
    assert.equal(shown, 'Invalid ZIP file: invalid Zip archive: Could not find central directory end✕');
    assert.ok(await driver.executeScript('return !!document.getElementById("tut-upload")'));
    await resize(900, 600);
    await shoot('smart-compare-error-900x600.png');
    await resize(1200, 800);
  });

  it('a drop with no server folder set shows the bridge\'s argument error', async () => {
    await saveServer(null);
    await dragFilesTo([ARCHIVE], DROP_AT);
    await waitFor(async () => (await banner())?.startsWith('invalid args'), { what: 'the argument error' });
    assert.equal(await banner(), 'invalid args `serverPath` for command `alien_analyze`: invalid type: null, expected a string✕');
    await saveServer(server);
  });

  it('a real drop of the sample archive shows every section', async () => {
    await dragFilesTo([ARCHIVE], DROP_AT);
    await waitFor(() => driver.executeScript('return !!document.querySelector("[data-testid=comparison]")'),
      { timeout: 20000, what: 'the comparison' });
    const sections = await driver.executeScript(
      'return [...document.querySelectorAll("[data-section]")].map((s) => s.dataset.section)');
    assert.deepEqual(sections, ['modified', 'config', 'new_files', 'escrow', 'deleted']);
    const files = await driver.executeScript('return [...document.querySelectorAll("[data-file]")].map((r) => r.dataset.file)');
    // The changed encrypted file is not offered a choice: it is always replaced, and counted once, as escrow.
    assert.deepEqual(files, ['fxmanifest.lua', 'client/main.lua', 'server/sync.lua', 'config.lua']);
    const tiles = await driver.executeScript(
      'return Object.fromEntries([...document.querySelectorAll("[data-tile]")].map((t) => [t.dataset.tile, t.children[1].textContent]))');
    assert.deepEqual(tiles, { Unchanged: '1', Modified: '3', 'Config Conflicts': '1', 'New Files': '1', Escrow: '1', Deleted: '1' });
    assert.match(await text('[data-testid=developer-banner]'), /Nordlys Scripts specified 2 changed files for v1\.4\.0\./);
    const log = await text('[data-testid=compare-log]');
    assert.match(log, /\[Registered\] nl_radio \(Nordlys Scripts\)/);
    assert.match(log, /\[Done\] 1 unchanged · 3 modified · 1 conflicts · 1 escrow · 1 deleted/);
    assert.ok(service.requests().some((line) => line.startsWith('GET /api/scripts/check?slugs=nl_radio')));
    await shoot('smart-compare-comparison-1200x800.png');
    await driver.executeScript('const m = document.querySelector("main"); m.scrollTop = m.scrollHeight;');
    await shoot('smart-compare-comparison-end-1200x800.png');
    await driver.executeScript('document.querySelector("main").scrollTop = 0;');
    await resize(900, 600);
    await shoot('smart-compare-comparison-900x600.png');
    await resize(1200, 800);
  });

  it('keeps one modified file and merges the configuration file line by line', async () => {
    const keep = await driver.findElement(By.css('[data-file="server/sync.lua"] button:nth-of-type(3)'));
    assert.equal(await keep.getText(), 'Keep Mine');
    await keep.click();
    assert.equal(await keep.getAttribute('aria-pressed'), 'true');

    await driver.findElement(By.css('[data-file="config.lua"]')).click();
    await waitFor(() => driver.executeScript('return !!document.querySelector("[role=dialog]")'), { what: 'the merge editor' });
    await shoot('merge-editor-1200x800.png');
    // Keep the owner's lines, but take the developer's channel limit.
    await driver.findElement(By.xpath('//div[@data-look and contains(., "Config.MaxChannels = 500")]')).click();
    assert.match(await text('[role=dialog]'), /5 changes · 1 accepting · 4 keeping/);
    await resize(900, 600);
    await shoot('merge-editor-900x600.png');
    await resize(1200, 800);
    await driver.findElement(By.xpath('//button[.="✓ Apply Merge"]')).click();
    await waitFor(async () => !(await driver.executeScript('return !!document.querySelector("[role=dialog]")')), { what: 'the editor to close' });
    assert.match(await text('[data-testid=apply-summary]'), /Accept 2 modified files, 1 custom merge, auto-replace 1 escrow, add 1 new\./);
  });

  it('applies the choices after a backup, exactly as chosen', async () => {
    await driver.findElement(By.xpath('//button[.="🚀 Apply Selected Changes"]')).click();
    const result = await waitFor(() => text('[data-testid=apply-result]'), { timeout: 20000, what: 'the result' });
    assert.match(result, /Update Complete!/);
    assert.match(result, /nl_radio updated successfully/);
    const log = await text('[data-testid=compare-log]');
    assert.ok(!log.includes('client/channels.lua →'), 'the encrypted file has no line of its own');
    assert.match(log, /\[Escrow\] Replacing 1 encrypted files\.\.\..*\[Backup\] ✓ Backup created.*\[Skip\] server\/sync\.lua → keeping local version.*\[Merge\] config\.lua → custom merge applied/s);
    await shoot('smart-compare-result-1200x800.png');
    await resize(900, 600);
    await shoot('smart-compare-result-900x600.png');
    await resize(1200, 800);

    for (const name of ['fxmanifest.lua', 'client/main.lua', 'client/channels.lua', 'client/presets.lua']) {
      assert.ok(fs.readFileSync(path.join(installed, name)).equals(member(name)), `${name} holds the archive's bytes`);
    }
    assert.ok(fs.readFileSync(path.join(installed, 'server/sync.lua')).equals(before_apply['server/sync.lua']), 'kept file untouched');
    assert.ok(fs.readFileSync(path.join(installed, 'client/legacy_ui.lua')).equals(before_apply['client/legacy_ui.lua']));
    assert.equal(fs.readFileSync(path.join(installed, 'config.lua'), 'utf8'), [
      '-- custom: louder radio and more channels for our city',
      'Config = {}',
      'Config.Volume = 0.8',
      'Config.MaxChannels = 500',
      "Config.Locale = 'en'",
      "Config.AllowedJobs = { 'police', 'ambulance', 'mechanic' }",
    ].join('\n'));

    const store = path.join(shell.root, 'appdata', 'Kestravon', 'backups');
    const backups = fs.readdirSync(store).filter((name) => name.startsWith('nl_radio_'));
    assert.equal(backups.length, 1);
    const backup = path.join(store, backups[0]);
    assert.match(result, new RegExp(`Backup saved: ${backups[0]}`));
    const kept = listing(backup).filter((f) => f !== '.kestravon_backup.json');
    assert.deepEqual(kept, Object.keys(before_apply).sort());
    for (const name of kept) assert.ok(fs.readFileSync(path.join(backup, name)).equals(before_apply[name]), `backup of ${name}`);
  });

  it('an archive the service does not know goes on in Alien Mode', async () => {
    await driver.findElement(By.xpath('//button[.="Start New Update"]')).click();
    await waitFor(() => driver.executeScript('return !!document.getElementById("tut-upload")'), { what: 'the drop zone' });
    await dragFilesTo([UNREGISTERED], DROP_AT);
    await waitFor(() => driver.executeScript('return !!document.querySelector("[data-testid=comparison]")'),
      { timeout: 20000, what: 'the comparison' });
    assert.match(await text('[data-testid=compare-log]'), /\[Unregistered\] Script not registered — Alien Mode/);
    assert.equal(await text('[data-testid=developer-banner]'), null);
    const sections = await driver.executeScript(
      'return [...document.querySelectorAll("[data-section]")].map((s) => s.dataset.section)');
    assert.deepEqual(sections, ['new_files']);
    assert.match(await text('[data-testid=apply-summary]'),
      /nl_jingles: not installed on this server\. Nothing will be backed up or changed: only installed resources can be updated\./);
    const toEnd = () => driver.executeScript('const m = document.querySelector("main"); m.scrollTop = m.scrollHeight;');
    await toEnd();
    await shoot('smart-compare-not-installed-1200x800.png');
    await resize(900, 600);
    await toEnd();
    await shoot('smart-compare-not-installed-900x600.png');
    await resize(1200, 800);
    const stores = () => fs.readdirSync(path.join(shell.root, 'appdata', 'Kestravon', 'backups'));
    const backups = stores();
    await driver.findElement(By.xpath('//button[.="🚀 Apply Selected Changes"]')).click();
    await waitFor(async () => (await text('[data-testid=compare-log]')).includes('✗ Apply error'), { timeout: 20000, what: 'the failed apply' });
    const log = await text('[data-testid=compare-log]');
    assert.match(log, /✗ Apply error: No matching script folders found on server\. Looking for: nl_jingles/);
    assert.ok(!log.slice(log.lastIndexOf('Creating full backup')).includes('✓'), 'no success text for a failed apply');
    assert.deepEqual(stores(), backups);
  });
});

// Two resources packed side by side, as `zip -r update.zip res_a res_b` packs
// them: the archive has no wrapping folder, so each member keeps its resource
// folder and is compared with that resource's installed copy.
const SIDE_BY_SIDE = {
  installed: {
    'res_a/fxmanifest.lua': "fx_version 'cerulean'\ngame 'gta5'\nclient_script 'client.lua'\n",
    'res_a/client.lua': "print('res_a 1.0')\n",
    'res_a/config.lua': 'Config = {}\nConfig.Speed = 25 -- ours\n',
    '[local]/res_b/fxmanifest.lua': "fx_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n",
    '[local]/res_b/server.lua': "print('res_b 1.0')\n",
    '[local]/res_b/shared/utils.lua': 'Utils = {}\n',
  },
  archive: {
    'res_a/fxmanifest.lua': "fx_version 'cerulean'\ngame 'gta5'\nclient_script 'client.lua'\n",
    'res_a/client.lua': "print('res_a 2.0')\n",
    'res_a/config.lua': 'Config = {}\nConfig.Speed = 10\nConfig.Limit = 3\n',
    'res_b/fxmanifest.lua': "fx_version 'cerulean'\ngame 'gta5'\nserver_script 'server.lua'\n",
    'res_b/server.lua': "print('res_b 2.0')\n",
    'res_b/shared/utils.lua': 'Utils = {}\n',
    'res_b/html/index.html': '<p>res_b</p>\n',
  },
};

function writeTree(root, files) {
  for (const [name, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), content);
  }
}

describe('Smart Compare with two resources and no wrapping folder', () => {
  let service;
  let shell;
  let resources;
  let archive;
  let before_apply;
  const where = { res_a: 'res_a', res_b: path.join('[local]', 'res_b') };
  const installedPath = (file) => {
    const [name, ...rest] = file.split('/');
    return path.join(resources, where[name], ...rest);
  };

  before(async () => {
    // The shell first: it gives the service of the run before time to free its port.
    shell = await startShell();
    driver = shell.driver;
    service = await startSampleService();
    const server = path.join(shell.root, 'server');
    resources = path.join(server, 'resources');
    writeTree(resources, SIDE_BY_SIDE.installed);
    before_apply = Object.fromEntries(Object.keys(SIDE_BY_SIDE.installed).map((f) =>
      [f, fs.readFileSync(path.join(resources, f))]));
    const packing = path.join(shell.root, 'packing');
    writeTree(packing, SIDE_BY_SIDE.archive);
    archive = path.join(shell.root, 'update.zip');
    execFileSync('zip', ['-q', '-r', archive, 'res_a', 'res_b'], { cwd: packing });
    await saveServer(server);
    await openWizard();
  });
  after(() => stopAll(shell, service));

  it('compares each resource\'s files inside their resource', async () => {
    await dragFilesTo([archive], DROP_AT);
    await waitFor(() => driver.executeScript('return !!document.querySelector("[data-testid=comparison]")'),
      { timeout: 20000, what: 'the comparison' });
    const sections = await driver.executeScript(
      'return [...document.querySelectorAll("[data-section]")].map((s) => s.dataset.section)');
    assert.deepEqual(sections, ['modified', 'config', 'new_files']);
    // zip stores each folder's entries in the order the file system lists them.
    const rows = (section) => driver.executeScript(
      'return [...document.querySelectorAll(`[data-section=${arguments[0]}] [data-file]`)].map((r) => r.dataset.file)', section);
    assert.deepEqual((await rows('modified')).sort(), ['res_a/client.lua', 'res_b/server.lua']);
    assert.deepEqual(await rows('config'), ['res_a/config.lua']);
    assert.match(await text('[data-section=new_files]'), /res_b\/html\/index\.html/);
    const log = await text('[data-testid=compare-log]');
    assert.match(log, /\[Found\] 2 resources: res_a, res_b/);
    assert.match(log, /\[Unregistered\] Script not registered — Alien Mode/);
    assert.match(log, /\[Done\] 3 unchanged · 2 modified · 1 conflicts · 0 escrow(?! ·)/);
    assert.doesNotMatch(log, /Deleted/);
    assert.match(await text('[data-testid=apply-summary]'), /Accept 2 modified files, skip 1 config \(keep yours\), add 1 new\./);
    await shoot('smart-compare-two-resources-1200x800.png');
    await resize(900, 600);
    await shoot('smart-compare-two-resources-900x600.png');
    await resize(1200, 800);
  });

  it('applies the defaults into both resources', async () => {
    await driver.findElement(By.xpath('//button[.="🚀 Apply Selected Changes"]')).click();
    const result = await waitFor(() => text('[data-testid=apply-result]'), { timeout: 20000, what: 'the result' });
    assert.match(result, /Update Complete!/);
    assert.match(result, /res_a updated successfully/);
    assert.match(result, /3\s*Files Updated\s*1\s*Configs Kept\s*0\s*Escrow Replaced\s*1\s*Backup Created/);
    await shoot('smart-compare-two-resources-result-1200x800.png');

    for (const name of ['res_a/client.lua', 'res_b/server.lua', 'res_b/html/index.html']) {
      assert.equal(fs.readFileSync(installedPath(name), 'utf8'), SIDE_BY_SIDE.archive[name], `${name} holds the archive's bytes`);
    }
    for (const name of ['res_a/fxmanifest.lua', 'res_a/config.lua', 'res_b/fxmanifest.lua', 'res_b/shared/utils.lua']) {
      const local = name.replace(/^res_b\//, '[local]/res_b/');
      assert.ok(fs.readFileSync(installedPath(name)).equals(before_apply[local]), `${name} untouched`);
    }
    // Nothing landed beside the resources as stray top-level files.
    assert.deepEqual(fs.readdirSync(resources).sort(), ['[local]', 'res_a']);
    assert.deepEqual(fs.readdirSync(path.join(resources, '[local]')), ['res_b']);

    const store = path.join(shell.root, 'appdata', 'Kestravon', 'backups');
    const backups = fs.readdirSync(store).sort();
    assert.equal(backups.length, 2);
    assert.match(backups[0], /^res_a_/);
    assert.match(backups[1], /^res_b_/);
    assert.match(result, new RegExp(`Backup saved: ${backups.join(', ')}`));
    const log = await text('[data-testid=compare-log]');
    assert.match(log, /\[Apply\] res_a\/client\.lua → accepting new version/);
    assert.match(log, /\[Apply\] res_b\/server\.lua → accepting new version/);
    assert.match(log, /\[Skip\] res_a\/config\.lua → keeping local version/);
    assert.match(log, /\[Done\] ✓ Update complete! 3 updated, 1 kept, 0 escrow/);
  });
});
