// A new owner's first session in the real window, as one story: the first-run
// tour, choosing the server folder, the scripts and their updates, an update
// archive compared and applied, the backup rolled back, the conflict files of
// a manifest update settled, and a setting changed. The files on disk are
// checked at each step; every screen is saved into the build's e2e folder.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import {
  answerChooser, dragFilesTo, inPage, resizeWindow, saveScreens, screenshot, sleep, startSampleService, startShell, stopAll,
  waitFor, windowNamed,
} from './harness.mjs';

const source = process.env.KESTRAVON_SOURCE_DIR ?? path.resolve('../..');
const sample = path.join(source, 'service', 'sample');
const ARCHIVE = path.join(sample, 'updates', 'nl_radio_1.4.0_update.zip');
const artifacts = process.env.KESTRAVON_E2E_ARTIFACTS ?? '.';
// The window sits at (200, 100) on the screen; drop well inside its page.
const DROP_AT = [700, 450];
const STEPS = [
  ['tut-serverpath', 'settings', 'Set Your Server Path'],
  ['tut-rescan', 'dash', 'Scan Your Server'],
  ['tut-stats', 'dash', 'Your Dashboard'],
  ['tut-nav-scripts', 'scripts', 'Scripts Library'],
  ['tut-nav-updates', 'updates', 'Update Manifests'],
  ['tut-upload', 'portal', 'Portal CFX — The Core'],
  ['tut-nav-backups', 'backups', 'Automatic Backups'],
];

const member = (name) => execFileSync('unzip', ['-p', ARCHIVE, `nl_radio/${name}`]);

/** Every file below a folder: relative path → bytes. */
function tree(folder) {
  const files = {};
  for (const entry of fs.readdirSync(folder, { recursive: true, withFileTypes: true })) {
    if (entry.isFile()) files[path.relative(folder, path.join(entry.parentPath, entry.name))] = fs.readFileSync(path.join(entry.parentPath, entry.name));
  }
  return files;
}
const sameTree = (a, b) => Object.keys(a).length === Object.keys(b).length &&
  Object.entries(a).every(([name, bytes]) => b[name] && b[name].equals(bytes));

describe('a new owner\'s first session', () => {
  let service;
  let shell;
  let driver;
  let server;
  let radio;
  let radioBefore;

  const appdata = () => path.join(shell.root, 'appdata', 'Kestravon');
  const readConfig = () => JSON.parse(fs.readFileSync(path.join(appdata(), 'config.json'), 'utf8'));
  const text = (css) => driver.executeScript('const e = document.querySelector(arguments[0]); return e && e.textContent', css);
  const texts = (css) => driver.executeScript('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)', css);
  const exists = (css) => driver.executeScript('return !!document.querySelector(arguments[0])', css);
  const heading = () => text('main h1');
  const invoke = (command, args) => JSON.parse(execFileSync(path.join(source, 'tools', 'kestravon-invoke'),
    [command, JSON.stringify(args)], {
      env: { ...process.env, APPDATA: path.join(shell.root, 'appdata'), XDG_CONFIG_HOME: path.join(shell.root, 'config') },
    }).toString());

  const resize = (width, height) => resizeWindow(driver, width, height);
  const shoot = async (name) => {
    // Let the window paint what the page now holds, animations included.
    await inPage(driver, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
    await sleep(600);
    fs.mkdirSync(artifacts, { recursive: true });
    fs.writeFileSync(path.join(artifacts, `journey-${name}.png`), await screenshot(driver), 'base64');
  };
  const shootBoth = (name) => saveScreens(driver, `journey-${name}`);
  const open = async (id, title) => {
    await driver.findElement(By.id(`tut-nav-${id}`)).click();
    await waitFor(async () => (await heading()) === title, { what: `the ${id} screen` });
  };
  const acceptConfirm = async () => {
    const dialog = await waitFor(async () => {
      try { return await driver.switchTo().alert(); } catch { return null; }
    }, { what: 'the confirm dialog' });
    const shown = await dialog.getText();
    await dialog.accept();
    return shown;
  };

  // The tour's current step as the window draws it, once the frame has come to rest.
  let lastState = null;
  const tourStep = (number) => waitFor(async () => {
    const state = await driver.executeScript(`const tour = document.getElementById('kv-tour');
      if (!tour || tour.dataset.step !== String(arguments[0])) return null;
      const box = (e) => { const r = e && e.getBoundingClientRect(); return r && [r.left, r.top, r.right, r.bottom]; };
      return { screen: document.querySelector('main [data-screen]')?.dataset.screen,
        header: [...document.querySelectorAll('#kv-tour-card div')].find((d) => /^Step \\d of \\d$/.test(d.textContent))
          ?.textContent, title: document.querySelector('#kv-tour-card div[style*="font-size: 17px"]')?.textContent,
        frame: box(document.getElementById('kv-tour-frame')), card: box(document.getElementById('kv-tour-card')),
        target: box(document.getElementById(arguments[1])), view: [window.innerWidth, window.innerHeight] };`,
    number, STEPS[number - 1][0]);
    lastState = state;
    if (!state?.target) return null;
    const [fl, ft, fr, fb] = state.frame;
    const [tl, tt, tr, tb] = state.target;
    return fl <= tl && ft <= tt && fr >= tr && fb >= tb ? state : null;
  }, { what: `step ${number} to light its element`, timeout: 5000 }).catch((e) => {
    throw new Error(`${e.message}: ${JSON.stringify(lastState)}`);
  });

  const checkStep = async (number) => {
    const [, screen, title] = STEPS[number - 1];
    const state = await tourStep(number);
    assert.equal(state.screen, screen, `step ${number}'s screen`);
    assert.equal(state.header, `Step ${number} of 7`);
    assert.equal(state.title, title);
    const [cl, ct, cr, cb] = state.card;
    const [width, height] = state.view;
    assert.ok(cl >= 0 && ct >= 0 && cr <= width && cb <= height, `step ${number}'s card ${state.card} inside ${state.view}`);
    assert.equal(await exists('#kv-tour-card button:nth-of-type(2)') && (await texts('#kv-tour-card button')).includes('Back'), number > 1);
  };
  const stats = () => driver.executeScript(`return Object.fromEntries([...document.querySelectorAll('#tut-stats > div')]
    .map((card) => [card.lastElementChild.textContent, card.firstElementChild.textContent]));`);
  const click = async (xpath) => (await driver.findElement(By.xpath(xpath))).click();
  // The conflict block whose header shows this text (a file or a script).
  const conflictBlock = async (shown) => {
    for (const block of await driver.findElements(By.css('[data-testid=conflict-block]'))) {
      const header = await block.findElement(By.css('[role=button]'));
      if ((await header.getText()).includes(shown)) return { block, header };
    }
    return null;
  };
  const tourButton = (label) => driver.findElement(By.xpath(`//div[@id="kv-tour"]//button[normalize-space()="${label}"]`));

  before(async () => {
    service = await startSampleService();
    shell = await startShell({ tour: true });
    driver = shell.driver;
    // A copy of the sample server, so nothing in the tree changes.
    server = path.join(shell.root, 'fivem server');
    fs.cpSync(path.join(sample, 'server'), server, { recursive: true });
    radio = path.join(server, 'resources', '[nordlys]', 'nl_radio');
    radioBefore = tree(radio);
  });
  after(() => stopAll(shell, service));

  it('1. is shown the tour on the first start, and not again after it', async () => {
    await waitFor(() => exists('#kv-tour[data-phase=welcome]'), { what: 'the welcome card' });
    assert.match(await text('#kv-tour'), /Welcome! Let's take a quick tour so you know/);
    await shootBoth('tour-welcome');
    await (await tourButton("Let's Go →")).click();
    for (let number = 1; number <= 7; ++number) {
      await checkStep(number);
      await shoot(`tour-step${number}-1200x800`);
      if (number < 7) await (await tourButton('Next →')).click();
    }
    // Back at the smallest window: each step is measured again at its size.
    await resize(900, 600);
    for (let number = 6; number >= 1; --number) {
      await (await tourButton('Back')).click();
      await checkStep(number);
      await shoot(`tour-step${number}-900x600`);
    }
    for (let number = 2; number <= 7; ++number) {
      await (await tourButton('Next →')).click();
      await checkStep(number);
    }
    await shoot('tour-step7-900x600');
    // Larger again: the card stays until the next step is shown.
    await resize(1200, 800);
    await (await tourButton('Back')).click();
    await checkStep(6);
    await (await tourButton('Next →')).click();
    await checkStep(7);
    await (await tourButton('Finish ✓')).click();
    await waitFor(() => exists('#kv-tour[data-phase=complete]'), { what: 'the completion card' });
    assert.match(await text('#kv-tour'), /You're All Set!.*Drop a ZIP from portal\.cfx\.re into the Portal CFX tab to begin\./s);
    assert.equal(await driver.executeScript('return localStorage.getItem("kv_tutorial_done")'), null);
    await shootBoth('tour-complete');
    await (await tourButton('Start Using Kestravon')).click();
    await waitFor(async () => !(await exists('#kv-tour')), { what: 'the tour to close' });
    assert.equal(await driver.executeScript('return localStorage.getItem("kv_tutorial_done")'), '1');

    // Start the program again on the same data: no tour.
    await shell.stop({ keep: true });
    shell = await startShell({ tour: true, root: shell.root });
    driver = shell.driver;
    await waitFor(() => exists('#tut-nav-dash'), { what: 'the sidebar' });
    await sleep(500);
    assert.equal(await exists('#kv-tour'), false);
  });

  it('2. chooses the server folder on the Dashboard and sees the counts', async () => {
    assert.equal(await heading(), 'Dashboard');
    assert.equal(await text('#tut-rescan button'), 'Select Server');
    await shootBoth('dashboard-empty');
    await driver.findElement(By.css('#tut-rescan button')).click();
    await answerChooser('Select FiveM Server Directory', server, { folder: true });
    await waitFor(() => !windowNamed('Select FiveM Server Directory'), { what: 'the dialog to close' });
    await waitFor(async () => (await stats()).Scripts === '12', { what: 'the scan', timeout: 20000 });
    assert.deepEqual(await stats(), { Scripts: '12', Updates: '5', Conflicts: '1', Partners: '4' });
    assert.equal(await text('main h1 + p'), server);
    assert.equal(await text('#tut-rescan button'), 'Rescan Server');
    assert.deepEqual(await texts('[data-testid=recent-update]'), [
      'Amberforge Banking v2.0.0 → v2.1.0now',
      'Amberforge HUD v5.1.0 → v5.2.0now',
      'Greenline Garage v2.0.0 → v2.0.1now',
    ]);
    assert.deepEqual(readConfig(), { server_path: server, backup_path: null, auto_backup: true, max_backups: 10 });
    await shootBoth('dashboard');
  });

  it('3. sees each script\'s status and the changelogs', async () => {
    await open('scripts', 'Installed Scripts');
    await waitFor(async () => (await texts('[data-testid=script-row]')).length === 12, { what: 'the rows' });
    const statuses = Object.fromEntries(await driver.executeScript(`return [...document.querySelectorAll('[data-testid=script-row]')]
      .map((r) => [r.querySelector('span').textContent, r.dataset.status]);`));
    assert.equal(statuses['Nordlys Radio'], 'update');
    assert.equal(statuses['Nordlys Phone'], 'current');
    assert.equal(statuses['Redshift Heists'], 'chained');
    assert.equal(statuses['qb-core'], 'framework');
    assert.equal(statuses.my_bodycam, 'untracked');
    await shootBoth('scripts');
    await click('//div[@data-testid="script-row"][.//span[.="Redshift Heists"]]');
    await waitFor(async () => (await heading()) === 'Chained Updates', { what: 'the Chained Updates screen' });
    await shootBoth('chained');
    await open('scripts', 'Installed Scripts');
    await waitFor(async () => (await texts('[data-testid=script-row]')).length === 12, { what: 'the rows again' });
    await click('//div[@data-testid="script-row"][.//span[.="Nordlys Phone"]]');
    await waitFor(async () => (await heading()) === 'File Diff', { what: 'the File Diff screen' });
    await shootBoth('diff');

    await open('updates', 'Available Updates');
    const panels = await waitFor(async () => {
      const shown = await texts('[data-testid=update-panel]');
      return shown.length === 5 && shown;
    }, { what: 'the update panels' });
    const radioPanel = panels.find((p) => p.startsWith('Nordlys Radio'));
    assert.match(radioPanel ?? '', /v1\.3\.0 → v1\.4\.0.*Changelog:/s);
    await shootBoth('updates');
  });

  it('4. drops the update archive on Portal CFX, keeps one file, merges the config, applies', async () => {
    await open('portal', 'Portal CFX — Smart Compare');
    await shootBoth('portal-idle');
    await dragFilesTo([ARCHIVE], DROP_AT);
    await waitFor(() => exists('[data-testid=comparison]'), { timeout: 20000, what: 'the comparison' });
    await shootBoth('portal-comparison');
    const keep = await driver.findElement(By.css('[data-file="server/sync.lua"] button:nth-of-type(3)'));
    assert.equal(await keep.getText(), 'Keep Mine');
    await keep.click();
    await driver.findElement(By.css('[data-file="config.lua"]')).click();
    await waitFor(() => exists('[role=dialog]'), { what: 'the merge editor' });
    await click('//div[@data-look and contains(., "Config.MaxChannels = 500")]');
    await shootBoth('merge-editor');
    await click('//button[.="✓ Apply Merge"]');
    await waitFor(async () => !(await exists('[role=dialog]')), { what: 'the editor to close' });
    await click('//button[.="🚀 Apply Selected Changes"]');
    const result = await waitFor(() => text('[data-testid=apply-result]'), { timeout: 20000, what: 'the result' });
    assert.match(result, /Update Complete!/);
    await shootBoth('portal-result');

    for (const name of ['fxmanifest.lua', 'client/main.lua', 'client/channels.lua', 'client/presets.lua']) {
      assert.ok(fs.readFileSync(path.join(radio, name)).equals(member(name)), `${name} holds the archive's bytes`);
    }
    assert.ok(fs.readFileSync(path.join(radio, 'server/sync.lua')).equals(radioBefore['server/sync.lua']), 'kept file untouched');
    assert.equal(fs.readFileSync(path.join(radio, 'config.lua'), 'utf8'), [
      '-- custom: louder radio and more channels for our city',
      'Config = {}',
      'Config.Volume = 0.8',
      'Config.MaxChannels = 500',
      "Config.Locale = 'en'",
      "Config.AllowedJobs = { 'police', 'ambulance', 'mechanic' }",
    ].join('\n'));
    const backups = fs.readdirSync(path.join(appdata(), 'backups')).filter((name) => name.startsWith('nl_radio_'));
    assert.equal(backups.length, 1);
    assert.match(result, new RegExp(`Backup saved: ${backups[0]}`));
  });

  it('5. finds the backup on Backups and rolls it back', async () => {
    const [backup] = fs.readdirSync(path.join(appdata(), 'backups')).filter((name) => name.startsWith('nl_radio_'));
    await open('backups', 'Backups');
    const row = `//*[@data-testid='backup-row'][.//*[text()='${backup}']]`;
    await waitFor(async () => (await driver.findElements(By.xpath(row))).length === 1, { what: 'the backup row' });
    await shootBoth('backups');
    assert.equal(sameTree(tree(radio), radioBefore), false);
    await click(`${row}//button[normalize-space()='Rollback']`);
    assert.match(await acceptConfirm(), /^Rollback nl_radio to backup from .+\?/);
    await waitFor(async () => (await text('[role=status]'))?.includes(`Restored nl_radio from backup ${backup}`),
      { what: 'the restore message' });
    assert.ok(sameTree(tree(radio), radioBefore), 'nl_radio is as it was before the apply');
    await shootBoth('backups-restored');
  });

  it('6. settles the conflict files a manifest update left', async () => {
    const result = invoke('apply_update', {
      serverPath: server, zipPath: ARCHIVE,
      manifest: {
        script_slug: 'nl_radio', previous_version: '1.3.0', new_version: '1.4.0', changed_files: [], protected_files: [],
        sql_required: false, sql_files: [], force_replace: false,
      },
    });
    assert.ok(result.conflicts >= 1, JSON.stringify(result));
    const pending = path.join(radio, 'config.lua.kestravon-new');
    assert.ok(fs.existsSync(pending));
    const garage = path.join(server, 'resources', '[greenline]', 'gs_garage');
    const garageNew = fs.readFileSync(path.join(garage, 'config.lua.kestravon-new'));

    await open('conflicts', 'Conflicts');
    await waitFor(() => conflictBlock('nl_radio'), { what: 'the nl_radio conflict' });
    await shootBoth('conflicts');
    const radioBlock = await conflictBlock('nl_radio');
    const keep = (await radioBlock.header.getAttribute('aria-expanded')) === 'true'
      ? radioBlock.block.findElement(By.xpath(".//button[normalize-space()='Keep All Mine']"))
      : radioBlock.header.findElement(By.xpath(".//button[normalize-space()='Keep Mine']"));
    await (await keep).click();
    await waitFor(async () => (await text('[role=status]'))?.includes('Kept your version — conflict file removed'),
      { what: 'the keep notice' });
    assert.ok(fs.readFileSync(path.join(radio, 'config.lua')).equals(radioBefore['config.lua']));
    assert.ok(!fs.existsSync(pending));

    const garageBlock = await waitFor(() => conflictBlock('gs_garage'), { what: 'the gs_garage conflict' });
    if ((await garageBlock.header.getAttribute('aria-expanded')) !== 'true') await garageBlock.header.click();
    await (await garageBlock.block.findElement(By.xpath(".//button[normalize-space()='Accept All New']"))).click();
    await waitFor(async () => (await text('main'))?.includes('✅ No Conflicts'), { what: 'no conflicts left' });
    assert.ok(fs.readFileSync(path.join(garage, 'config.lua')).equals(garageNew));
    assert.ok(!fs.existsSync(path.join(garage, 'config.lua.kestravon-new')));
    await shootBoth('conflicts-settled');
  });

  it('7. raises Max Backups in Settings', async () => {
    await open('settings', 'Settings');
    assert.match(await text('#tut-serverpath'), new RegExp(server.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
    assert.equal(await text('[data-testid=max-backups]'), '10');
    await driver.findElement(By.css('button[aria-label="More backups"]')).click();
    await waitFor(() => readConfig().max_backups === 11, { what: 'config.json with 11 backups' });
    assert.equal(await text('[data-testid=max-backups]'), '11');
    assert.deepEqual(readConfig(), { server_path: server, backup_path: null, auto_backup: true, max_backups: 11 });
    await shootBoth('settings');
    await open('devs', 'Developers');
    await waitFor(async () => (await driver.findElements(By.css('[data-testid=partner-card]'))).length > 0,
      { what: 'the partners', timeout: 20000 });
    await shootBoth('developers');
  });
});
