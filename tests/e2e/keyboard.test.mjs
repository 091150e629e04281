// The window in an owner's hands, with the keyboard alone where a mouse is not
// needed: the tour's cards and the merge editor hold the focus as modal
// dialogs; lines are chosen by keyboard in the merge editor and on the
// Conflicts screen and land on disk; an archive swapped between comparison and
// apply is refused; a service that accepts and never answers holds the wizard
// no longer than the page's time limit.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import {
  dragFilesTo, openSmartCompare, saveScreens, saveServerFolder, startSampleService, startShell, stopAll, waitFor,
} from './harness.mjs';

const source = process.env.KESTRAVON_SOURCE_DIR ?? path.resolve('../..');
const ARCHIVE = path.join(source, 'service', 'sample', 'updates', 'nl_radio_1.4.0_update.zip');
const SAMPLE_SERVER = path.join(source, 'service', 'sample', 'server');
const TIME_LIMIT_MS = Number(process.env.KESTRAVON_SERVICE_TIME_LIMIT_MS ?? 15000);
const SERVICE_HOST = new URL(process.env.KESTRAVON_SERVICE_ENDPOINT ?? 'http://127.0.0.1:8790').host;
// The window sits at (200, 100) on the screen; drop well inside its page.
const DROP_AT = [700, 450];

let driver;

const press = (...keys) => driver.actions().sendKeys(...keys).perform();
const shiftPress = (key) => driver.actions().keyDown(Key.SHIFT).sendKeys(key).keyUp(Key.SHIFT).perform();
const exists = (selector) => driver.executeScript('return !!document.querySelector(arguments[0])', selector);
const text = (selector) => driver.executeScript('const e = document.querySelector(arguments[0]); return e && e.textContent', selector);

// The focused element as the tests look at it: its text, the dialog that holds
// it (by its accessible name), and the data of a line cell.
const focused = () => driver.executeScript(`const e = document.activeElement;
  const dialog = document.querySelector('[role=dialog][aria-modal=true]');
  const name = dialog && (dialog.getAttribute('aria-label') ||
    document.getElementById(dialog.getAttribute('aria-labelledby'))?.textContent);
  return { text: (e?.textContent ?? '').trim(), tag: e?.tagName, inside: !!dialog && dialog.contains(e),
    dialog: name, d: e?.dataset?.d ?? null, s: e?.dataset?.s ?? null, pressed: e?.getAttribute('aria-pressed'),
    expanded: e?.getAttribute('aria-expanded'), ring: e ? getComputedStyle(e).outlineStyle : null };`);

// Presses Tab (Shift+Tab with `back`) until the focused element matches, at most `max` times.
async function tabTo(matches, { max = 80, back = false, what = 'the control' } = {}) {
  for (let i = 0; i < max; i++) {
    if (back) await shiftPress(Key.TAB);
    else await press(Key.TAB);
    const now = await focused();
    if (matches(now)) return now;
  }
  throw new Error(`Tab never reached ${what}`);
}

// Tab and Shift+Tab, `count` times each, never leave the open dialog.
async function focusStaysIn(name, count) {
  const seen = new Set();
  for (const back of [false, true]) {
    for (let i = 0; i < count; i++) {
      if (back) await shiftPress(Key.TAB);
      else await press(Key.TAB);
      const now = await focused();
      assert.ok(now.inside, `focus left the dialog after ${i + 1} ${back ? 'Shift+Tab' : 'Tab'}: ${JSON.stringify(now)}`);
      assert.equal(now.dialog, name);
      seen.add(now.text);
    }
  }
  return seen;
}

// Screenshots at both sizes with the focused control in view.
const saveFocused = (name) => saveScreens(driver, name, {
  prepare: () => driver.executeScript('document.activeElement?.scrollIntoView({ block: "center" })'),
});

const compared = () => waitFor(() => exists('[data-testid=comparison]'), { timeout: 20000, what: 'the comparison' });

function writeFile(file, content) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
}

describe('the first-run tour by keyboard', () => {
  let service;
  let shell;

  before(async () => {
    service = await startSampleService();
    shell = await startShell({ tour: true });
    driver = shell.driver;
  });
  after(() => stopAll(shell, service));

  // Shows the tour again from its welcome card.
  const restartTour = async () => {
    await driver.executeScript('localStorage.removeItem("kv_tutorial_done"); location.reload();');
    await waitFor(async () => {
      try { return await exists('#kv-tour[data-phase=welcome]'); } catch { return false; }
    }, { what: 'the welcome card' });
  };

  it('the welcome card takes the focus, keeps it over Tab and Shift+Tab, and Escape skips', async () => {
    await waitFor(() => exists('#kv-tour[data-phase=welcome]'), { what: 'the welcome card' });
    await waitFor(async () => (await focused()).inside, { what: 'the focus in the welcome card' });
    assert.equal((await focused()).text, "Let's Go →");
    const seen = await focusStaysIn('Kestravon', 5);
    assert.deepEqual([...seen].sort(), ["Let's Go →", 'Skip tutorial']);
    assert.equal((await focused()).text, "Let's Go →");
    await saveScreens(driver, 'keyboard-tour-welcome');
    await press(Key.ESCAPE);
    await waitFor(async () => !(await exists('#kv-tour')), { what: 'the tour to close' });
    assert.equal(await driver.executeScript('return localStorage.getItem("kv_tutorial_done")'), '1');
  });

  it('each step card holds the focus; Enter walks on, Escape on a step skips', async () => {
    await restartTour();
    await waitFor(async () => (await focused()).text === "Let's Go →", { what: 'the start button' });
    await press(Key.ENTER);
    await waitFor(() => exists('#kv-tour[data-step="1"]'), { what: 'step 1' });
    await waitFor(async () => (await focused()).text === 'Next →', { what: 'Next → to take the focus' });
    const seen = await focusStaysIn('Set Your Server Path', 4);
    assert.deepEqual([...seen].sort(), ['Next →', 'Skip']);
    await tabTo((f) => f.text === 'Next →', { max: 3 });
    await press(Key.ENTER);
    await waitFor(() => exists('#kv-tour[data-step="2"]'), { what: 'step 2' });
    await waitFor(async () => (await focused()).text === 'Next →', { what: 'Next → on step 2' });
    assert.deepEqual([...(await focusStaysIn('Scan Your Server', 4))].sort(), ['Back', 'Next →', 'Skip']);
    await tabTo((f) => f.text === 'Next →', { max: 4 });
    await saveScreens(driver, 'keyboard-tour-step');
    await press(Key.ESCAPE);
    await waitFor(async () => !(await exists('#kv-tour')), { what: 'the tour to close' });
    assert.equal(await driver.executeScript('return localStorage.getItem("kv_tutorial_done")'), '1');
  });

  it('the completion card, reached by Enter alone, holds the focus and Escape finishes', async () => {
    await restartTour();
    await waitFor(async () => (await focused()).text === "Let's Go →", { what: 'the start button' });
    await press(Key.ENTER);
    for (let step = 1; step <= 7; step++) {
      await waitFor(() => exists(`#kv-tour[data-step="${step}"]`), { what: `step ${step}` });
      const label = step === 7 ? 'Finish ✓' : 'Next →';
      await waitFor(async () => (await focused()).text === label, { what: `${label} on step ${step}` });
      await press(Key.ENTER);
    }
    await waitFor(() => exists('#kv-tour[data-phase=complete]'), { what: 'the completion card' });
    await waitFor(async () => (await focused()).text === 'Start Using Kestravon', { what: 'the completion button' });
    assert.equal(await driver.executeScript('return localStorage.getItem("kv_tutorial_done")'), null);
    assert.deepEqual([...(await focusStaysIn("You're All Set!", 3))], ['Start Using Kestravon']);
    assert.equal((await focused()).ring, 'solid', 'the focused button shows its ring');
    await saveScreens(driver, 'keyboard-tour-complete');
    await press(Key.ESCAPE);
    await waitFor(async () => !(await exists('#kv-tour')), { what: 'the tour to close' });
    assert.equal(await driver.executeScript('return localStorage.getItem("kv_tutorial_done")'), '1');
  });
});

describe('Smart Compare by keyboard', () => {
  let service;
  let shell;
  let server;
  let installed;
  let phone;
  let swapped;

  before(async () => {
    service = await startSampleService();
    shell = await startShell();
    driver = shell.driver;
    server = path.join(shell.root, 'server');
    fs.cpSync(SAMPLE_SERVER, server, { recursive: true });
    installed = path.join(server, 'resources', '[nordlys]', 'nl_radio');
    phone = path.join(server, 'resources', '[nordlys]', 'nl_phone');
    // Another script's update, for the same file name as the compared one.
    const staged = path.join(shell.root, 'stage', 'nl_phone');
    fs.cpSync(phone, staged, { recursive: true });
    fs.appendFileSync(path.join(staged, 'fxmanifest.lua'), "\n-- a later version\n");
    swapped = path.join(shell.root, 'nl_phone_update.zip');
    execFileSync('zip', ['-qr', swapped, 'nl_phone'], { cwd: path.dirname(staged) });
    await saveServerFolder(driver, server);
    await openSmartCompare(driver);
  });
  after(() => stopAll(shell, service));

  const backups = () => {
    const store = path.join(shell.root, 'appdata', 'Kestravon', 'backups');
    return fs.existsSync(store) ? fs.readdirSync(store) : [];
  };

  it('refuses to apply an archive swapped after the comparison, and writes nothing', async () => {
    const download = path.join(shell.root, 'downloads', 'update.zip');
    fs.mkdirSync(path.dirname(download), { recursive: true });
    fs.copyFileSync(ARCHIVE, download);
    await dragFilesTo([download], DROP_AT);
    await compared();
    // A second download lands under the same name.
    fs.copyFileSync(swapped, download);
    const phoneBefore = fs.readFileSync(path.join(phone, 'fxmanifest.lua'));
    const radioBefore = fs.readFileSync(path.join(installed, 'fxmanifest.lua'));
    const stores = backups();
    await driver.findElement(By.xpath('//button[.="🚀 Apply Selected Changes"]')).click();
    const changed = 'The archive changed since it was compared. Drop it again to compare it anew.';
    await waitFor(async () => (await text('[role=alert]'))?.includes(changed), { timeout: 20000, what: 'the refusal' });
    const log = await text('[data-testid=compare-log]');
    assert.ok(log.includes(`✗ Apply error: ${changed}`), log);
    assert.ok(!log.slice(log.lastIndexOf('Creating full backup')).includes('✓'), 'no success text');
    assert.ok(await exists('[data-testid=comparison]'), 'the comparison stays');
    assert.ok(!(await exists('[data-testid=apply-result]')));
    assert.deepEqual(backups(), stores, 'nothing was backed up');
    assert.ok(fs.readFileSync(path.join(phone, 'fxmanifest.lua')).equals(phoneBefore));
    assert.ok(fs.readFileSync(path.join(installed, 'fxmanifest.lua')).equals(radioBefore));
    await saveScreens(driver, 'keyboard-archive-changed');
  });

  it('the merge editor holds the focus, Escape closes it, and the focus returns to "👁 View Diff"', async () => {
    await dragFilesTo([ARCHIVE], DROP_AT);
    await compared();
    await driver.executeScript('document.activeElement?.blur()');
    const viewDiff = (f) => f.text === '👁 View Diff' && !f.inside;
    // Each row's View Diff, in order; config.lua's is the last.
    let at = await tabTo(viewDiff, { what: 'the first View Diff' });
    for (let i = 0; i < 3; i++) at = await tabTo(viewDiff, { what: 'the next View Diff' });
    const opener = await driver.executeScript('return document.activeElement.closest("[data-file]").dataset.file');
    assert.equal(opener, 'config.lua');
    await press(Key.ENTER);
    await waitFor(async () => (await focused()).dialog === 'Merge Editor', { timeout: 15000, what: 'the merge editor' });
    assert.equal((await focused()).tag, 'DIV', 'the editor itself takes the focus');
    const seen = await focusStaysIn('Merge Editor', 30);
    for (const label of ['Accept All New', 'Keep All Mine', '✕', '✓ Apply Merge', 'Cancel']) assert.ok(seen.has(label), label);
    await press(Key.ESCAPE);
    await waitFor(async () => !(await exists('[role=dialog]')), { what: 'the editor to close' });
    const back = await focused();
    assert.equal(back.text, '👁 View Diff');
    assert.equal(await driver.executeScript('return document.activeElement.closest("[data-file]").dataset.file'), 'config.lua');
    assert.equal(at.text, '👁 View Diff');
  });

  it('a line chosen by keyboard alone is written by "✓ Apply Merge" and the apply', async () => {
    await press(Key.ENTER);
    await waitFor(async () => (await focused()).dialog === 'Merge Editor', { timeout: 15000, what: 'the merge editor' });
    // The developer's channel limit: the new side of its changed line.
    const cell = await tabTo((f) => f.text.includes('Config.MaxChannels = 500'), { what: 'the new channel limit' });
    assert.equal(cell.pressed, 'false');
    assert.equal(cell.ring, 'solid', 'the focused line shows its ring');
    await press(Key.SPACE);
    await waitFor(async () => (await focused()).pressed === 'true', { what: 'the line to be chosen' });
    assert.match(await text('[role=dialog]'), /5 changes · 1 accepting · 4 keeping/);
    await saveFocused('keyboard-merge-editor');
    await tabTo((f) => f.text === '✓ Apply Merge', { what: '✓ Apply Merge' });
    await press(Key.ENTER);
    await waitFor(async () => !(await exists('[role=dialog]')), { what: 'the editor to close' });
    assert.match(await text('[data-testid=apply-summary]'), /1 custom merge/);

    // The folding sections answer Enter, and say whether they are open.
    const escrow = await tabTo((f) => f.expanded !== null && f.text.includes('Escrow'), { what: 'the Escrow header' });
    assert.equal(escrow.expanded, 'false');
    await press(Key.ENTER);
    await waitFor(async () => (await focused()).expanded === 'true', { what: 'Escrow to open' });
    assert.match(await text('[data-section=escrow]'), /automatically replaced/);
    await saveFocused('keyboard-section-header');

    await tabTo((f) => f.text === '🚀 Apply Selected Changes', { what: 'the apply button' });
    await press(Key.ENTER);
    await waitFor(() => text('[data-testid=apply-result]'), { timeout: 20000, what: 'the result' });
    assert.match(await text('[data-testid=apply-result]'), /Update Complete!/);
    assert.equal(fs.readFileSync(path.join(installed, 'config.lua'), 'utf8'), [
      '-- custom: louder radio and more channels for our city',
      'Config = {}',
      'Config.Volume = 0.8',
      'Config.MaxChannels = 500',
      "Config.Locale = 'en'",
      "Config.AllowedJobs = { 'police', 'ambulance', 'mechanic' }",
    ].join('\n'));
  });
});

describe('a service that accepts and never answers', () => {
  let service;
  let shell;
  let paused = false;

  before(async () => {
    shell = await startShell();
    driver = shell.driver;
    service = await startSampleService();
    const server = path.join(shell.root, 'server');
    fs.cpSync(SAMPLE_SERVER, server, { recursive: true });
    await saveServerFolder(driver, server);
    await openSmartCompare(driver);
  });
  after(async () => {
    if (paused) process.kill(service.pid, 'SIGCONT');
    await stopAll(shell, service);
  });

  it('the wizard gives up after the time limit and names the service it could not reach', async () => {
    process.kill(service.pid, 'SIGSTOP');
    paused = true;
    const started = Date.now();
    await dragFilesTo([ARCHIVE], DROP_AT);
    await waitFor(() => exists('[data-testid=compare-progress]'), { what: 'the wizard to ask the service' });
    const seconds = Number((TIME_LIMIT_MS / 1000).toFixed(1));
    const expected = `Could not reach the Kestravon service at ${SERVICE_HOST} — no answer within ${seconds} s`;
    const shown = await waitFor(() => text('[role=alert]'), { timeout: TIME_LIMIT_MS + 15000, what: 'the error banner' });
    assert.equal(shown, `${expected}✕`);
    assert.ok(Date.now() - started >= TIME_LIMIT_MS - 1000, 'not before the limit');
    assert.ok((await text('[data-testid=compare-log]')).includes(`[Error] ${expected}`));
    assert.ok(await exists('#tut-upload'), 'the drop zone shows again');
    assert.ok(!(await exists('[data-testid=compare-progress]')));
    await saveScreens(driver, 'keyboard-service-silent');
    process.kill(service.pid, 'SIGCONT');
    paused = false;
    // Once it answers again, the same drop goes through.
    await dragFilesTo([ARCHIVE], DROP_AT);
    await compared();
  });
});

describe('the Conflicts screen by keyboard', () => {
  let service;
  let shell;
  let radio;

  const LOCAL = ['-- custom', 'Config = {}', 'Config.A = 1', 'Config.B = 2', 'Config.C = 3', 'Config.D = 4'].join('\n') + '\n';
  const THEIRS = ['-- custom', 'Config = {}', 'Config.A = 10', 'Config.B = 20', 'Config.C = 30', 'Config.D = 40'].join('\n') + '\n';

  before(async () => {
    shell = await startShell();
    driver = shell.driver;
    service = await startSampleService();
    const server = path.join(shell.root, 'server');
    fs.cpSync(SAMPLE_SERVER, server, { recursive: true });
    radio = path.join(server, 'resources', '[nordlys]', 'nl_radio');
    writeFile(path.join(radio, 'config.lua'), LOCAL);
    writeFile(path.join(radio, 'config.lua.kestravon-new'), THEIRS);
    const phone = path.join(server, 'resources', '[nordlys]', 'nl_phone');
    writeFile(path.join(phone, 'settings.lua'), 'A = 1\n');
    writeFile(path.join(phone, 'settings.lua.kestravon-new'), 'A = 2\n');
    await saveServerFolder(driver, server);
    await driver.findElement(By.id('tut-nav-conflicts')).click();
    // With the sample server's own conflict file, three.
    await waitFor(async () => (await driver.findElements(By.css('[data-testid=conflict-block]'))).length === 3, { what: 'the conflicts' });
  });
  after(() => stopAll(shell, service));

  it('opens a closed conflict by its header and chooses lines with Enter and Shift+Enter', async () => {
    // One of the two is open at first; Enter on the other's header opens it instead.
    const closed = await tabTo((f) => f.expanded === 'false', { what: 'the closed conflict header' });
    await press(Key.ENTER);
    await waitFor(async () => (await focused()).expanded === 'true', { what: 'the conflict to open' });
    const ours = (f) => f.text.includes('config.lua') && f.text.includes('nl_radio');
    if (!ours(closed)) {
      await tabTo((f) => f.expanded === 'false' && ours(f), { what: 'the header of nl_radio\'s config.lua' });
      await press(Key.ENTER);
      await waitFor(async () => (await focused()).expanded === 'true', { what: 'config.lua to open' });
    }
    // Position 3 (Config.A) on the developer's side, then a range to Config.C.
    const first = await tabTo((f) => f.d === '0' && f.s === 'theirs', { what: 'the first difference' });
    assert.equal(first.pressed, 'false');
    await press(Key.ENTER);
    await waitFor(async () => (await focused()).pressed === 'true', { what: 'the first line chosen' });
    const third = await tabTo((f) => f.d === '2' && f.s === 'theirs', { what: 'the third difference' });
    assert.equal(third.ring, 'solid', 'the focused cell shows its ring');
    await shiftPress(Key.ENTER);
    await waitFor(async () => /1 keeping mine.*3 accepting theirs/s.test(await text('[data-testid=conflict-editor]')),
      { what: 'the range to be chosen' });
    await saveFocused('keyboard-conflicts');
    await tabTo((f) => f.text === 'Apply Merged', { what: 'Apply Merged' });
    await press(Key.ENTER);
    await waitFor(async () => (await text('[role=status]'))?.includes('Merged content written — conflict resolved'),
      { timeout: 15000, what: 'the merge to be written' });
    assert.equal(fs.readFileSync(path.join(radio, 'config.lua'), 'utf8'),
      ['-- custom', 'Config = {}', 'Config.A = 10', 'Config.B = 20', 'Config.C = 30', 'Config.D = 4', ''].join('\n'));
    assert.ok(!fs.existsSync(path.join(radio, 'config.lua.kestravon-new')));
  });
});
