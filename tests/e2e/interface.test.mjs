// The interface in the real window against the stand-in web service: the
// sidebar switches screens, the periodic sync reaches the service, and the
// update banner appears when the service reports another release.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { By } from 'selenium-webdriver';
import { startSampleService, startShell, stopAll, waitFor } from './harness.mjs';

const OTHER_RELEASE = '9.9.9';

// The sample data, with a latest release that differs from the program's.
const startService = () => startSampleService((catalogue) => {
  catalogue.agent = { version: OTHER_RELEASE, changelog: 'Shown by the end-to-end test', download_url: '' };
});

describe('kestravon interface', () => {
  let service;
  let shell;
  let driver;
  before(async () => {
    // The sample data, with a latest release that differs from the program's.
    service = await startService((catalogue) => {
      catalogue.agent = { version: OTHER_RELEASE, changelog: 'Shown by the end-to-end test', download_url: '' };
    });
    shell = await startShell();
    driver = shell.driver;
    await waitFor(() => driver.executeScript('return !!document.getElementById("tut-nav-dash")'), { what: 'the sidebar' });
  });
  after(() => stopAll(shell, service));

  const heading = () => driver.executeScript('const h = document.querySelector("main h1"); return h && h.textContent');

  it('switches screens from the sidebar', async () => {
    assert.equal(await heading(), 'Dashboard');
    const cases = [
      ['backups', 'Backups'],
      ['portal', 'Portal CFX — Smart Compare'],
      ['settings', 'Settings'],
      ['dash', 'Dashboard'],
    ];
    for (const [id, title] of cases) {
      await driver.findElement(By.id(`tut-nav-${id}`)).click();
      await waitFor(async () => (await heading()) === title, { what: `the ${id} screen` });
      const current = await driver.executeScript('return document.querySelector("nav [aria-current=page]").id');
      assert.equal(current, `tut-nav-${id}`);
    }
  });

  it('syncs with the service: health, then catalogue, manifests and partners', async () => {
    const wanted = ['GET /api/health 200', 'GET /api/scripts 200', 'GET /api/manifests 200', 'GET /api/partners 200'];
    await waitFor(() => wanted.every((line) => service.requests().includes(line)), { what: 'the service sync' });
  });

  it('shows the update banner for another release', async () => {
    const banner = await waitFor(
      () => driver.executeScript('const b = document.querySelector("[data-testid=update-banner]"); return b && b.textContent'),
      { what: 'the update banner' },
    );
    assert.match(banner, new RegExp(`Kestravon v${OTHER_RELEASE.replaceAll('.', '\\.')} Available`));
    assert.match(banner, /Shown by the end-to-end test/);
    assert.ok(service.requests().includes('GET /api/agent/version 200'));
  });
});
