// The window while nothing answers at the service address: Dashboard, Scripts
// and Updates say that the Kestravon service could not be reached, with the
// request's reason and a way to try again, and never call the scripts up to
// date. Once the service answers, a retry shows the screens as usual.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { saveScreens, saveServerFolder, startSampleService, startShell, stopAll, waitFor } from './harness.mjs';

const source = process.env.KESTRAVON_SOURCE_DIR ?? path.resolve('../..');
const endpoint = process.env.KESTRAVON_SERVICE_ENDPOINT ?? 'http://127.0.0.1:8790';
const host = new URL(endpoint).host;

// The window on a copy of the sample server, showing its Dashboard.
async function startOnSampleServer() {
  const shell = await startShell();
  const server = path.join(shell.root, 'server');
  fs.cpSync(path.join(source, 'service', 'sample', 'server'), server, { recursive: true });
  await saveServerFolder(shell.driver, server);
  await shell.driver.navigate().refresh();
  await waitFor(async () => {
    try {
      return await shell.driver.executeScript('return !!document.getElementById("tut-rescan")');
    } catch {
      return false;
    }
  }, { what: 'the Dashboard' });
  return shell;
}

describe('the window without the service', () => {
  let shell;
  let driver;
  let service = null;

  const text = (css) => driver.executeScript('const e = document.querySelector(arguments[0]); return e && e.textContent', css);
  const mainText = () => text('main');
  const open = async (id, title) => {
    await driver.findElement(By.id(`tut-nav-${id}`)).click();
    await waitFor(async () => (await text('main h1')) === title, { what: `the ${id} screen` });
  };
  const stats = () => driver.executeScript(`return Object.fromEntries([...document.querySelectorAll('#tut-stats > div')]
    .map((card) => [card.lastElementChild.textContent, card.firstElementChild.textContent]));`);
  const notice = () => waitFor(() => text('[data-testid=service-notice]'), { timeout: 20000, what: 'the notice' });
  const noUpToDate = async (where) => {
    const shown = await mainText();
    assert.doesNotMatch(shown, /up to date/i, `${where} says up to date: ${shown}`);
  };

  before(async () => {
    // Nothing may answer there, or this test would prove nothing.
    await assert.rejects(fetch(`${endpoint}/api/health`), `something answers at ${endpoint}`);
    shell = await startOnSampleServer();
    driver = shell.driver;
  });
  after(() => stopAll(shell, service));

  it('Dashboard: the notice with the reason, and no "All scripts up to date"', async () => {
    const shown = await notice();
    assert.match(shown, new RegExp(`^Could not reach the Kestravon serviceThe script catalogue could not be read from ${host.replace(/\./g, '\\.')} \\(.+\\)\\. Until the service answers, every script shows as local and updates cannot be checked\\.Try Again$`));
    // The reason is the request's own error text, whatever the web view calls it.
    const reason = /\((.+)\)\. Until/.exec(shown)[1];
    assert.notEqual(reason.trim(), '');
    assert.equal(await text('[data-testid=no-recent-updates]'), 'Updates unknown — the service could not be reached');
    // The counts the catalogue decides are unknown, not 0; the scripts on disk are counted.
    assert.deepEqual(await stats(), { Scripts: '12', Updates: '—', Conflicts: '1', Partners: '—' });
    await noUpToDate('the Dashboard');
    await saveScreens(driver, 'offline-dashboard');
  });

  it('Scripts: every script local, and the notice says why', async () => {
    await open('scripts', 'Installed Scripts');
    await waitFor(async () => (await driver.executeScript('return document.querySelectorAll("[data-testid=script-row]").length')) > 0,
      { what: 'the rows' });
    assert.match(await notice(), /^Could not reach the Kestravon serviceThe script catalogue could not be read/);
    const statuses = await driver.executeScript(
      'return [...new Set([...document.querySelectorAll("[data-testid=script-row]")].map((r) => r.dataset.status))].sort()');
    assert.deepEqual(statuses, ['framework', 'untracked']);
    await noUpToDate('Scripts');
    await saveScreens(driver, 'offline-scripts');
  });

  it('Updates: the notice, and no "✅ All scripts are up to date!"', async () => {
    await open('updates', 'Available Updates');
    assert.match(await notice(), /^Could not reach the Kestravon serviceThe script catalogue could not be read/);
    assert.equal(await text('main h1 + p'), 'Updates unknown — the service could not be reached');
    await noUpToDate('Updates');
    await saveScreens(driver, 'offline-updates');
  });

  it('once the service answers, "Try Again" shows every screen as usual', async () => {
    service = await startSampleService();
    await driver.findElement(By.xpath('//button[normalize-space()="Try Again"]')).click();
    await waitFor(async () => (await driver.executeScript('return document.querySelectorAll("[data-testid=update-panel]").length')) > 0,
      { timeout: 20000, what: 'the updates' });
    assert.equal(await text('[data-testid=service-notice]'), null);

    await open('scripts', 'Installed Scripts');
    await waitFor(() => driver.executeScript('return !!document.querySelector("[data-testid=script-row][data-status=current]")'),
      { timeout: 20000, what: 'matched scripts' });
    assert.equal(await text('[data-testid=service-notice]'), null);

    await open('dash', 'Dashboard');
    await waitFor(async () => (await driver.executeScript('return document.querySelectorAll("[data-testid=recent-update]").length')) > 0,
      { timeout: 20000, what: 'the recent updates' });
    assert.equal(await text('[data-testid=service-notice]'), null);
    await saveScreens(driver, 'online-dashboard');
  });
});

// A service that takes its time: every request is held until the test lets go.
describe('the window while the service has not answered yet', () => {
  let shell;
  let driver;
  let held;
  const sockets = new Set();

  const text = (css) => driver.executeScript('const e = document.querySelector(arguments[0]); return e && e.textContent', css);
  const stats = () => driver.executeScript(`return Object.fromEntries([...document.querySelectorAll('#tut-stats > div')]
    .map((card) => [card.lastElementChild.textContent, card.firstElementChild.textContent]));`);

  before(async () => {
    held = http.createServer(() => { /* never answers */ });
    held.on('connection', (socket) => sockets.add(socket));
    await new Promise((resolve) => held.listen(Number(new URL(endpoint).port), new URL(endpoint).hostname, resolve));
    shell = await startOnSampleServer();
    driver = shell.driver;
  });
  after(async () => {
    for (const socket of sockets) socket.destroy();
    await new Promise((resolve) => held.close(resolve));
    await stopAll(shell, null);
  });

  it('Dashboard: the scripts on disk at once, no update count and no "up to date"', async () => {
    await waitFor(async () => (await stats()).Scripts === '12' && (await stats()).Conflicts === '1', { what: 'the scripts on disk' });
    assert.deepEqual(await stats(), { Scripts: '12', Updates: '—', Conflicts: '1', Partners: '—' });
    assert.equal(await text('[data-testid=no-recent-updates]'), 'Checking for updates...');
    assert.doesNotMatch(await text('main'), /up to date/i);
    await saveScreens(driver, 'service-awaited-dashboard');
  });

  it('Dashboard: a service that never answers is given up on after the time limit', async () => {
    const limit = Number(process.env.KESTRAVON_SERVICE_TIME_LIMIT_MS ?? 15000);
    const seconds = Number((limit / 1000).toFixed(1));
    const shown = await waitFor(() => text('[data-testid=service-notice]'), { timeout: limit + 20000, what: 'the notice' });
    assert.match(shown, new RegExp(`^Could not reach the Kestravon serviceThe script catalogue could not be read from ${host.replace(/\./g, '\\.')} \\(no answer within ${seconds} s\\)\\.`));
    assert.doesNotMatch(await text('main'), /up to date/i);
  });
});
