// What a hostile service says stays words: its changelog reaches the desktop's
// notification service as plain text (escaped for a server that reads markup),
// and of the addresses it hands over only web addresses reach the system
// opener, from the Developers screen, the update banner and Settings alike.
// The opener itself refuses an address with a control character.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { By } from 'selenium-webdriver';
import { inPage, sleep, startPrivateBus, startSampleService, startShell, stopAll, waitFor } from './harness.mjs';

const CHANGELOG = '<b>URGENT</b> & <a href="file:///etc/passwd">Repair now</a> <img src="file:///x">';
// As g_markup_escape_text writes it.
const ESCAPED = '&lt;b&gt;URGENT&lt;/b&gt; &amp; &lt;a href=&quot;file:///etc/passwd&quot;&gt;Repair now&lt;/a&gt; ' +
  '&lt;img src=&quot;file:///x&quot;&gt;';
const MAIL = 'mailto:x@example.com?attach=/etc/shadow';

// The stand-in notification service on that bus, announcing `capabilities`;
// notices() are the Notify calls it got, each { summary, body }.
async function startNotifier(address, capabilities) {
  const binary = process.env.KESTRAVON_E2E_NOTIFICATION_SERVER;
  if (!binary) throw new Error('KESTRAVON_E2E_NOTIFICATION_SERVER must name the stand-in notification server');
  const child = spawn(binary, capabilities, {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address }, stdio: ['ignore', 'pipe', 'inherit'],
  });
  let out = '';
  child.stdout.on('data', (chunk) => { out += chunk; });
  await waitFor(() => out.startsWith('ready\n') || child.exitCode !== null, { what: 'the notification server' });
  if (child.exitCode !== null) throw new Error('the notification server did not start');
  // Each field C-escaped in double quotes; JSON reads the escapes the fields hold here.
  const field = /"((?:[^"\\]|\\.)*)"/g;
  return {
    notices: () => out.split('\n').filter((line) => line.startsWith('notify ')).map((line) => {
      const [summary, body] = [...line.matchAll(field)].map((m) => JSON.parse(`"${m[1]}"`));
      return { summary, body };
    }),
    async stop() {
      const exited = child.exitCode !== null ? Promise.resolve() : new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}

describe('kestravon with a hostile service', () => {
  let bus;
  let notifier;
  let service;
  let shell;
  let driver;

  const heading = () => driver.executeScript('const h = document.querySelector("main h1"); return h && h.textContent');
  async function open(id, title) {
    await driver.findElement(By.id(`tut-nav-${id}`)).click();
    await waitFor(async () => (await heading()) === title, { what: `the ${id} screen` });
  }

  before(async () => {
    bus = await startPrivateBus();
    notifier = await startNotifier(bus.address, ['body', 'body-markup', 'body-hyperlinks', 'body-images']);
    service = await startSampleService((catalogue) => {
      catalogue.agent = { version: '9.9.9', changelog: CHANGELOG, download_url: MAIL };
      catalogue.partners[0].discord_invite = MAIL;
      catalogue.partners[1].discord_invite = 'file:///etc/passwd';
      catalogue.partners[2].discord_invite = 'https://discord.gg/amberforge\u0000mailto:x@example.com';
    });
    shell = await startShell({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    driver = shell.driver;
  });

  after(async () => {
    await notifier?.stop();
    await stopAll(shell, service);
    bus?.stop();
  });

  it('shows the changelog as text: escaped for a server that reads markup, as it stands for one that does not', async () => {
    // The start's version check finds 9.9.9 and tells the desktop (once for
    // each load of the page: the harness loads it again without the tour).
    const notice = `v9.9.9 is available. ${CHANGELOG}`;
    const [first] = await waitFor(() => notifier.notices().length > 0 && notifier.notices(), { what: 'the update notice', timeout: 20000 });
    assert.deepEqual(first, { summary: 'Kestravon Update Available', body: `v9.9.9 is available. ${ESCAPED}` });

    await notifier.stop();
    notifier = await startNotifier(bus.address, ['body']);
    await driver.executeScript('new Notification("Kestravon Update Available", { body: arguments[0] });', CHANGELOG);
    const plain = await waitFor(() => notifier.notices().find((n) => n.body === CHANGELOG), { what: 'the second notice' });
    assert.equal(plain.summary, 'Kestravon Update Available');
    // A late notice of the start reaches this server as it stands too.
    for (const { body } of notifier.notices()) assert.ok([CHANGELOG, notice].includes(body), body);
  });

  it('opens only the web addresses the service gives, on every screen that opens one', async () => {
    await open('devs', 'Developers');
    await waitFor(async () => (await driver.findElements(By.xpath('//button[normalize-space()="Discord"]'))).length === 5,
      { what: 'the partners of the sync', timeout: 20000 });
    for (const button of await driver.findElements(By.xpath('//button[normalize-space()="Discord"]'))) await button.click();
    await waitFor(() => shell.opener.opened().length >= 2, { what: 'the web invites' });

    // The banner's release address is a mail address: the downloads page in a
    // window of the page's own, which the window never opens.
    await driver.findElement(By.xpath('//button[normalize-space()="Download Update"]')).click();

    // Settings' check offers the same address and, refused, says the check failed.
    await open('settings', 'Settings');
    await driver.findElement(By.xpath('//a[normalize-space()="Check for updates"]')).click();
    const offer = await waitFor(async () => { try { return await driver.switchTo().alert(); } catch { return null; } }, { what: 'the offer' });
    assert.equal(await offer.getText(), 'Kestravon v9.9.9 is available. Download now?');
    await offer.accept();
    const failure = await waitFor(async () => { try { return await driver.switchTo().alert(); } catch { return null; } }, { what: 'the failure alert' });
    const endpoint = new URL(process.env.KESTRAVON_SERVICE_ENDPOINT);
    assert.equal(await failure.getText(), `Could not check for updates. Check ${endpoint.host}/downloads`);
    await failure.accept();

    await sleep(500);
    assert.deepEqual(shell.opener.opened().sort(), ['https://discord.gg/redshift-labs', 'https://discord.gg/skyward-dev']);
    assert.equal((await driver.getAllWindowHandles()).length, 1);
  });

  it('refuses an address with a control character before any pattern, whoever asks', async () => {
    const before = shell.opener.opened().length;
    for (const address of ['https://example.com/\u0000mailto:x@example.com', 'https://example.com/\r\nfile:///etc/passwd',
      'https://example.com/\tx', 'mailto:x@example.com\u007f']) {
      const refused = await inPage(driver, 'return await window.__KESTRAVON__.opener.open(arguments[0]);', address);
      assert.deepEqual(refused, { ok: false, e: 'Not allowed to open an address that holds a control character' }, JSON.stringify(address));
    }
    await sleep(300);
    assert.equal(shell.opener.opened().length, before);
  });
});
