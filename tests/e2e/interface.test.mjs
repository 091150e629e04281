// The interface in the real window against the stand-in web service: the
// sidebar switches screens, the periodic sync reaches the service, and the
// update banner appears when the service reports another release.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { startShell, waitFor } from './harness.mjs';

const OTHER_RELEASE = '9.9.9';

// Runs kestravon-service on the endpoint the page was built with, over a copy
// of the sample data whose latest release differs from the program's.
async function startService() {
  const binary = process.env.KESTRAVON_SERVICE_BIN;
  const source = process.env.KESTRAVON_SOURCE_DIR;
  if (!binary || !source) throw new Error('KESTRAVON_SERVICE_BIN and KESTRAVON_SOURCE_DIR must be set');
  const endpoint = new URL(process.env.KESTRAVON_SERVICE_ENDPOINT ?? 'http://127.0.0.1:8790');
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'kestravon-e2e-service-'));
  fs.cpSync(path.join(source, 'service', 'sample'), data, { recursive: true });
  const catalogue = JSON.parse(fs.readFileSync(path.join(data, 'catalogue.json'), 'utf8'));
  catalogue.agent = { version: OTHER_RELEASE, changelog: 'Shown by the end-to-end test', download_url: '' };
  fs.writeFileSync(path.join(data, 'catalogue.json'), JSON.stringify(catalogue));

  const child = spawn(binary, ['--data', data, '--port', endpoint.port || '80'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  let errors = '';
  child.stdout.on('data', (chunk) => { log += chunk; });
  child.stderr.on('data', (chunk) => { errors += chunk; });
  await waitFor(() => log.includes('listening') || child.exitCode !== null, { what: 'kestravon-service' });
  if (child.exitCode !== null) throw new Error(`kestravon-service did not start: ${errors.trim()}`);
  return {
    requests: () => log.split('\n').filter((line) => /^[A-Z]+ \//.test(line)),
    stop() {
      child.kill('SIGTERM');
      child.stdout.destroy();
      child.stderr.destroy();
      fs.rmSync(data, { recursive: true, force: true });
    },
  };
}

describe('kestravon interface', () => {
  let service;
  let shell;
  let driver;
  before(async () => {
    service = await startService();
    shell = await startShell();
    driver = shell.driver;
    await waitFor(() => driver.executeScript('return !!document.getElementById("tut-nav-dash")'), { what: 'the sidebar' });
  });
  after(async () => {
    try {
      await shell?.stop();
    } catch {
      // The program may still be writing its caches while the run folder goes.
      if (shell) fs.rmSync(shell.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } finally {
      service?.stop();
    }
  });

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
