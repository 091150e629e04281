// An update archive of 20,000 changed files dropped on the real window: the
// page keeps painting while it compares and applies, draws only the rows near
// the view, and the apply reaches the disk. The longest frame gap is measured
// by bench/compare_frames.sh, not here.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  dragFilesTo, makeBigUpdate, openSmartCompare, saveScreens, saveServerFolder, startFrames, startSampleService, startShell,
  stopAll, stopFrames, waitFor,
} from './harness.mjs';

const FILES = 20000;
const DROP_AT = [700, 450];
// Far fewer than the files: only the blocks near the view are drawn.
const MOST_ROWS_DRAWN = 600;

describe('a 20,000-file update archive', () => {
  let service;
  let shell;
  let driver;
  let big;

  const count = (selector) => driver.executeScript('return document.querySelectorAll(arguments[0]).length', selector);
  const text = (selector) => driver.executeScript('const e = document.querySelector(arguments[0]); return e && e.textContent', selector);
  const scrollToEnd = (selector) => driver.executeScript('const e = document.querySelector(arguments[0]); e.scrollTop = e.scrollHeight;', selector);
  const logLines = '[data-testid=compare-log] [data-block] > div';

  before(async () => {
    service = await startSampleService();
    shell = await startShell();
    driver = shell.driver;
    big = makeBigUpdate(shell.root, FILES);
    await saveServerFolder(driver, big.server);
    await openSmartCompare(driver);
  });
  after(() => stopAll(shell, service));

  it('the page painted while the comparison ran, and draws only the rows near the view', async () => {
    await startFrames(driver);
    await dragFilesTo([big.archive], DROP_AT);
    await waitFor(() => driver.executeScript('return !!document.querySelector("[data-testid=comparison]")'),
      { timeout: 120000, what: 'the comparison' });
    const { frames } = await stopFrames(driver);
    assert.ok(frames > 1, `the page painted ${frames} frames from the drop to the comparison`);

    assert.match(await text('[data-section=modified]'), new RegExp(`${FILES + 1} files`));
    assert.match(await text('[data-testid=compare-log]'), new RegExp(`\\[Done\\] 0 unchanged · ${FILES + 1} modified`));
    const drawn = await count('[data-section=modified] [data-file]');
    assert.ok(drawn > 0 && drawn <= MOST_ROWS_DRAWN, `${drawn} of ${FILES + 1} rows drawn`);
    assert.equal(await count(`[data-file="${big.last}"]`), 0);

    // Scrolled to its end, the list draws its last rows, and still not all of them.
    await scrollToEnd('main');
    await waitFor(async () => (await count(`[data-file="${big.last}"]`)) === 1, { what: 'the last row' });
    assert.ok((await count('[data-section=modified] [data-file]')) <= MOST_ROWS_DRAWN);
    await saveScreens(driver, 'big-archive-comparison-end');
    await driver.executeScript('document.querySelector("main").scrollTop = 0');
    await saveScreens(driver, 'big-archive-comparison');
  });

  it('a choice far down the list is kept and sent', async () => {
    await scrollToEnd('main');
    const keep = await waitFor(() => driver.executeScript(
      'return [...document.querySelectorAll(`[data-file="${arguments[0]}"] button`)].find((b) => b.textContent === "Keep Mine")', big.last),
    { what: 'the last row\'s Keep Mine' });
    await keep.click();
    await driver.executeScript('document.querySelector("main").scrollTop = 0');
    assert.match(await text('[data-testid=apply-summary]'), new RegExp(`Accept ${FILES} modified files\\.`));
  });

  it('the page painted while the apply ran; its log draws only the lines near the view', async () => {
    const before_apply = fs.readFileSync(path.join(big.installed, 'client/d0/f0.lua'), 'utf8');
    await startFrames(driver);
    await driver.executeScript('[...document.querySelectorAll("button")].find((b) => b.textContent === "🚀 Apply Selected Changes").click()');
    await waitFor(() => driver.executeScript('return !!document.querySelector("[data-testid=apply-result]")'),
      { timeout: 240000, what: 'the result' });
    const { frames } = await stopFrames(driver);
    assert.ok(frames > 1, `the page painted ${frames} frames during the apply`);

    assert.match(await text('[data-testid=apply-result]'), /Update Complete!/);
    assert.match(before_apply, /big_res 1\.0/);
    assert.match(fs.readFileSync(path.join(big.installed, 'client/d0/f0.lua'), 'utf8'), /big_res 2\.0/);
    assert.match(fs.readFileSync(path.join(big.installed, big.last), 'utf8'), /big_res 1\.0/, 'the kept file stays');

    // One line per file was logged, yet only the lines near the view are drawn.
    const lines = await count(logLines);
    assert.ok(lines > 0 && lines <= MOST_ROWS_DRAWN, `${lines} log lines drawn`);
    await scrollToEnd('[data-testid=compare-log] > div:last-child');
    await waitFor(async () => /Update complete! \d+ updated, 0 kept, 0 escrow/.test(await text('[data-testid=compare-log]')),
      { what: 'the log\'s last line' });
    assert.match(await text('[data-testid=compare-log]'), new RegExp(`\\[Skip\\] ${big.last.replace(/[/.]/g, '\\$&')} → keeping local version`));
    await saveScreens(driver, 'big-archive-result');
  });
});
