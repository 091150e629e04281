// The Dashboard, Scripts and Updates screens in the real window against the
// stand-in service: the server folder chosen through the real folder dialog,
// the counts, each status with its badge, a changelog and a news post.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { answerChooser, saveScreenshot, saveServerFolder, startSampleService as startService, startShell, stopAll as stopRun, waitFor, windowNamed } from './harness.mjs';

const SIZES = [[1200, 800], [900, 600]];

describe('dashboard screens', () => {
  let service;
  let shell;
  let driver;
  let server;
  before(async () => {
    service = await startService();
    shell = await startShell();
    driver = shell.driver;
    // The sample server, less the resource the Smart Compare tests bring along.
    server = path.join(shell.root, 'fivem server');
    fs.cpSync(path.join(process.env.KESTRAVON_SOURCE_DIR, 'service', 'sample', 'server'), server, {
      recursive: true, filter: (source) => path.basename(source) !== 'nl_radio',
    });
    // The first-run tour is another test's matter.
    await driver.executeScript('localStorage.setItem("kv_tutorial_done", "1"); location.reload();');
    await waitFor(() => driver.executeScript('return !!document.getElementById("tut-rescan")'), { what: 'the Dashboard' });
  });
  after(() => stopRun(shell, service));

  const text = (css) => driver.executeScript(`const e = document.querySelector(arguments[0]); return e && e.textContent;`, css);
  const texts = (css) => driver.executeScript(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);`, css);
  const stats = () => driver.executeScript(`return Object.fromEntries([...document.querySelectorAll('#tut-stats > div')]
    .map((card) => [card.lastElementChild.textContent, card.firstElementChild.textContent]));`);
  const open = async (id, title) => {
    await driver.findElement(By.id(`tut-nav-${id}`)).click();
    await waitFor(async () => (await text('main h1')) === title, { what: `the ${id} screen` });
  };
  const screenshots = async (name) => {
    const window = driver.manage().window();
    for (const [width, height] of SIZES) {
      await window.setRect({ width, height });
      await waitFor(async () => (await driver.executeScript('return window.innerWidth')) === width, { what: `width ${width}` });
      await driver.executeScript('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
      await saveScreenshot(driver, `${name}-${width}x${height}`);
    }
    await window.setRect({ width: 1200, height: 800 });
  };

  it('chooses the server folder through the folder dialog and shows the counts', async () => {
    assert.equal(await text('main h1'), 'Dashboard');
    assert.equal(await text('#tut-rescan button'), 'Select Server');
    await waitFor(async () => (await texts('[data-testid=news-card]')).length === 6, { what: 'the news' });
    await screenshots('dashboard-empty');
    await driver.findElement(By.css('#tut-rescan button')).click();
    const dialog = await answerChooser('Select FiveM Server Directory', server, { folder: true });
    await waitFor(() => !windowNamed('Select FiveM Server Directory'), { what: 'the dialog to close' });
    assert.ok(dialog);
    // The scripts on disk show first, the catalogue's figures and the conflicts once they answered.
    await waitFor(async () => (await stats()).Scripts === '11' && (await stats()).Conflicts === '1', { what: 'the scan' });
    assert.deepEqual(await stats(), { Scripts: '11', Updates: '4', Conflicts: '1', Partners: '4' });
    assert.equal(await text('main h1 + p'), server);
    assert.equal(await text('#tut-rescan button'), 'Rescan Server');
    assert.match(await text('#tut-rescan'), /Last scan: /);
    assert.deepEqual(await texts('[data-testid=recent-update]'), [
      'Amberforge Banking v2.0.0 → v2.1.0now',
      'Amberforge HUD v5.1.0 → v5.2.0now',
      'Greenline Garage v2.0.0 → v2.0.1now',
    ]);
    assert.deepEqual(await texts('[data-testid=pending-conflict]'), ['gs_garage/config.lua — config conflict']);
    const config = JSON.parse(fs.readFileSync(path.join(shell.root, 'appdata', 'Kestravon', 'config.json'), 'utf8'));
    assert.deepEqual(config, { server_path: server, backup_path: null, auto_backup: true, max_backups: 10 });
    await screenshots('dashboard');
  });

  it('shows every status with its badge on Scripts', async () => {
    await open('scripts', 'Installed Scripts');
    await waitFor(async () => (await texts('[data-testid=script-row]')).length === 11, { what: 'the rows' });
    assert.equal(await text('main h1 + p'), '11 scripts detected on your server');
    assert.deepEqual(await driver.executeScript(`return [...document.querySelectorAll('main button')]
      .map((b) => b.textContent).filter((t) => / \\(\\d+\\)$/.test(t));`),
    ['All (11)', 'Updates (3)', 'Chained (1)', 'Current (2)', 'Framework (3)', 'Untracked (2)']);
    const rows = Object.fromEntries((await driver.executeScript(`return [...document.querySelectorAll('[data-testid=script-row]')]
      .map((r) => [r.querySelector('span').textContent, [r.dataset.status, [...r.querySelectorAll('span > span, div > span + span')]
        .map((b) => b.textContent)]]);`)));
    assert.deepEqual(rows['Nordlys Phone'], ['current', ['Premium', 'Up to date']]);
    assert.deepEqual(rows['Amberforge Banking'], ['update', ['Regular', 'Update']]);
    assert.deepEqual(rows['Redshift Heists'], ['chained', ['Premium', '3 behind']]);
    assert.deepEqual(rows['qb-core'], ['framework', ['QBCore']]);
    assert.deepEqual(rows.my_bodycam, ['untracked', ['Local']]);
    await screenshots('scripts');
    await driver.findElement(By.xpath('//button[starts-with(., "Chained (")]')).click();
    assert.deepEqual(await texts('[data-testid=script-row] > div > div > span:first-child'), ['Redshift Heists']);
    await driver.findElement(By.css('[data-testid=script-row]')).click();
    await waitFor(async () => (await text('main h1')) === 'Chained Updates', { what: 'the Chained Updates screen' });
    await screenshots('chained');
    await driver.findElement(By.xpath('//button[.="Go to Scripts"]')).click();
    await waitFor(async () => (await texts('[data-testid=script-row]')).length === 11, { what: 'the rows again' });
    await driver.findElement(By.xpath('//div[@data-testid="script-row"][.//span[.="Nordlys Phone"]]')).click();
    await waitFor(async () => (await text('main h1')) === 'File Diff', { what: 'the File Diff screen' });
    assert.equal(await driver.executeScript('return document.querySelector("nav [aria-current=page]").id'), 'tut-nav-scripts');
    await screenshots('diff');
  });

  it('shows the changelogs on Updates', async () => {
    await open('updates', 'Available Updates');
    assert.equal(await text('main h1 + p'), '4 scripts have new versions published by developers');
    const panels = await texts('[data-testid=update-panel]');
    assert.equal(panels.length, 4);
    assert.match(panels[0], /^Amberforge Bankingby Amberforgev2\.0\.0 → v2\.1\.0Published .+Changelog:Loans with interestNew ATM interfaceRun sql\/2\.1\.0\.sql before starting the server⚠️ SQL Required/);
    assert.match(panels[3], /Redshift HeistsPremiumby Redshift Labsv1\.0 → v1\.3.*Changelog:Police alerts/);
    await screenshots('updates');
    await driver.findElement(By.xpath('(//a[starts-with(., "Open ")])[1]')).click();
    await waitFor(() => shell.opener.opened().length > 0, { what: 'the opener' });
    assert.deepEqual(shell.opener.opened(), ['https://portal.cfx.re']);
  });

  it('opens a news post and goes back', async () => {
    await open('dash', 'Dashboard');
    await waitFor(async () => (await texts('[data-testid=news-card]')).length === 6, { what: 'the news' });
    await driver.findElement(By.xpath('//div[@data-testid="news-card"][.//div[.="Kestravon 2.2 is here"]]')).click();
    await waitFor(async () => (await text('[data-testid=news-detail] h2')) === 'Kestravon 2.2 is here', { what: 'the post' });
    assert.match(await text('[data-testid=news-detail]'), /🚀 Major Releasev2\.2\.0Posted /);
    await screenshots('news-detail');
    await driver.findElement(By.xpath('//a[.="Back to Dashboard"]')).click();
    await waitFor(async () => (await text('main h1')) === 'Dashboard', { what: 'the Dashboard again' });
    assert.equal((await stats()).Scripts, '11');
  });

  it('a folder that is not a server: the core\'s message on the Dashboard, never "All scripts up to date"', async () => {
    const folder = path.join(shell.root, 'not a server');
    fs.mkdirSync(path.join(folder, 'docs'), { recursive: true });
    fs.writeFileSync(path.join(folder, 'docs', 'readme.txt'), 'notes\n');
    await saveServerFolder(driver, folder);
    await open('scripts', 'Installed Scripts');
    await open('dash', 'Dashboard');
    const message = "No FiveM resources detected. Select your server's 'resources' folder directly, or the parent folder that contains it (e.g. C:\\txData\\MyServer\\resources).";
    await waitFor(async () => (await text('[data-testid=no-recent-updates]')) === message, { what: 'the scan\'s message' });
    assert.doesNotMatch(await text('main'), /up to date/i);
    await screenshots('dashboard-not-a-server');
  });
});
