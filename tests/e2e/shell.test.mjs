// The real window, the embedded page, the bridge and the shell services,
// driven from outside as a user and as a hostile page would.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { dragFilesTo, inPage, screenshot, sleep, startShell, waitFor } from './harness.mjs';

describe('kestravon window', () => {
  let shell;
  let driver;
  before(async () => {
    shell = await startShell();
    driver = shell.driver;
  });
  after(async () => { await shell?.stop(); });

  it('opens one window of the configured size and title', async () => {
    assert.equal(await driver.getTitle(), 'Kestravon');
    assert.equal((await driver.getAllWindowHandles()).length, 1);
    const rect = await driver.manage().window().getRect();
    assert.deepEqual([rect.width, rect.height], [1200, 800]);
    // Centred on the 1600 x 1000 screen.
    assert.deepEqual([rect.x, rect.y], [200, 100]);
    const inner = await driver.executeScript('return [window.innerWidth, window.innerHeight]');
    assert.deepEqual(inner, [1200, 800]);
  });

  it('cannot be made smaller than 900 x 600', async () => {
    const window = driver.manage().window();
    await window.setRect({ width: 500, height: 400 });
    const small = await window.getRect();
    assert.deepEqual([small.width, small.height], [900, 600]);
    await window.setRect({ x: 200, y: 100, width: 1200, height: 800 });
    assert.deepEqual(await driver.executeScript('return [window.innerWidth, window.innerHeight]'), [1200, 800]);
  });

  it('mounts the page from the embedded assets', async () => {
    assert.equal(await driver.getCurrentUrl(), 'kestravon://app/index.html');
    await waitFor(() => driver.executeScript('return document.getElementById("root").childElementCount > 0'),
      { what: 'the page to mount on root' });
    const page = await inPage(driver, `
      const r = await fetch('/index.html');
      return { csp: r.headers.get('content-security-policy'), type: r.headers.get('content-type') };`);
    assert.ok(page.ok, page.e);
    assert.match(page.v.csp, /^default-src 'self' https: data:; script-src /);
    const sources = page.v.csp.match(/; connect-src 'self' (\S+) https:\/\/\*\.[^\s;]+; img-src 'self' data: https: blob:(?: (\S+))?$/);
    assert.ok(sources, page.v.csp);
    // Images come from the service endpoint too, when https: does not already admit it.
    const [, endpoint, image_origin] = sources;
    assert.equal(image_origin, endpoint.startsWith('https://') ? undefined : new URL(endpoint).origin);
    const missing = await inPage(driver, `return (await fetch('/no-such-file.js')).status;`);
    assert.equal(missing.ok, false);
    fs.mkdirSync(process.env.KESTRAVON_E2E_ARTIFACTS ?? '.', { recursive: true });
    fs.writeFileSync(path.join(process.env.KESTRAVON_E2E_ARTIFACTS ?? '.', 'kestravon-window.png'),
      await screenshot(driver), 'base64');
  });

  it('round-trips a command and rejects a failing one with its message', async () => {
    const config = await inPage(driver, `return await window.__KESTRAVON__.invoke('get_config', {});`);
    assert.ok(config.ok, config.e);
    assert.equal(typeof config.v, 'object');
    assert.ok('max_backups' in config.v);
    const cases = [
      ['scan_resources', {},
        'invalid args `serverPath` for command `scan_resources`: command scan_resources missing required key serverPath'],
      ['scan_resource', {}, 'Command scan_resource not found'],
      ['GET_CONFIG', undefined, 'Command GET_CONFIG not found'],
    ];
    for (const [cmd, args, message] of cases) {
      const r = await inPage(driver, `
        try { await window.__KESTRAVON__.invoke(arguments[0], arguments[1]); return 'resolved'; }
        catch (e) { return { type: typeof e, text: e }; }`, cmd, args);
      assert.deepEqual(r.v, { type: 'string', text: message }, cmd);
    }
  });

  it('hands target=_blank and ctrl-clicked links to the opener; the page stays', async () => {
    await driver.executeScript(`
      const add = (id, href, target) => {
        const a = document.createElement('a');
        a.id = id; a.href = href; a.textContent = id; if (target) a.target = target;
        a.style.cssText = 'display:block;position:fixed;left:10px;z-index:99999;font-size:20px';
        a.style.top = (40 + 30 * document.querySelectorAll('a[id^=e2e]').length) + 'px';
        document.body.append(a);
      };
      add('e2e-blank', 'https://example.com/blank', '_blank');
      add('e2e-plain', 'http://example.com/ctrl');
      add('e2e-file', 'file:///etc/hostname', '_blank');
      add('e2e-cancelled', 'https://example.com/cancelled', '_blank');
      add('e2e-alt', 'https://example.com/alt', '_blank');
      add('e2e-shift', 'http://example.com/shift');
      add('e2e-noaddress', '', '_blank');
      document.getElementById('e2e-cancelled').addEventListener('click', (e) => e.preventDefault());`);
    await driver.findElement(By.id('e2e-blank')).click();
    await driver.actions().keyDown(Key.CONTROL).click(driver.findElement(By.id('e2e-plain'))).keyUp(Key.CONTROL).perform();
    await driver.findElement(By.id('e2e-file')).click();
    await driver.findElement(By.id('e2e-cancelled')).click();
    await driver.actions().keyDown(Key.ALT).click(driver.findElement(By.id('e2e-alt'))).keyUp(Key.ALT).perform();
    await driver.findElement(By.id('e2e-noaddress')).click();
    await driver.actions().keyDown(Key.SHIFT).click(driver.findElement(By.id('e2e-shift'))).keyUp(Key.SHIFT).perform();
    await waitFor(() => shell.opener.opened().length >= 3, { what: 'the opener' });
    await sleep(500);
    assert.deepEqual(shell.opener.opened(),
      ['https://example.com/blank', 'http://example.com/ctrl', 'http://example.com/shift']);
    assert.equal(await driver.getCurrentUrl(), 'kestravon://app/index.html');
    assert.equal((await driver.getAllWindowHandles()).length, 1);

    const refused = await inPage(driver, `return await window.__KESTRAVON__.opener.open('file:///etc/passwd');`);
    assert.deepEqual(refused, { ok: false,
      e: 'Not allowed to open file:///etc/passwd: only mailto:, tel:, http:// and https:// addresses' });
    const mail = await inPage(driver, `return await window.__KESTRAVON__.opener.open('mailto:owner@example.com');`);
    assert.ok(mail.ok, mail.e);
    await waitFor(() => shell.opener.opened().includes('mailto:owner@example.com'), { what: 'the mailto address' });
  });

  it('refuses a fetch to a host outside the security policy', async () => {
    const r = await inPage(driver, `
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      let failed = false;
      try { await fetch(arguments[0] + '/outside'); } catch (e) { failed = true; }
      await new Promise((r) => setTimeout(r, 100));
      return { failed, violations };`, shell.foreign.origin);
    assert.ok(r.ok, r.e);
    assert.equal(r.v.failed, true);
    assert.ok(r.v.violations.some((d) => d.startsWith('connect-src')), JSON.stringify(r.v.violations));
    assert.ok(!shell.foreign.requests.includes('/outside'));
  });

  it('keeps foreign frames and navigations away from the bridge', async () => {
    const hidden = await driver.executeScript(
      'return [typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestravon), Object.isFrozen(window.__KESTRAVON__)]');
    assert.deepEqual(hidden, ['undefined', true]);
    await driver.executeScript(`
      for (const src of [arguments[0] + '/frame.html', 'kestravon://evil/index.html']) {
        const f = document.createElement('iframe'); f.src = src; document.body.append(f);
      }`, shell.foreign.origin);
    await driver.executeScript(`location.href = arguments[0] + '/away';`, shell.foreign.origin);
    await sleep(1500);
    assert.deepEqual(shell.foreign.requests.filter((u) => u !== '/outside'), []);
    assert.equal(await driver.getCurrentUrl(), 'kestravon://app/index.html');
    const still = await inPage(driver, `return await window.__KESTRAVON__.invoke('get_config', {});`);
    assert.ok(still.ok, still.e);
  });

  it('answers every malformed or excessive message and keeps running', async () => {
    const raw = await inPage(driver, `
      const answers = {};
      const listener = (e) => { const i = e.detail.indexOf(':'); answers[e.detail.slice(0, i)] = e.detail.slice(i + 1); };
      window.addEventListener('kestravon:response', listener);
      const raw = { 900001: 'not json', 900002: '[1,2]', 900003: '{"op":"invoke"}', 900004: '"text"',
                    900005: '{"op":"invoke","cmd":7}', 900006: '{"op":"open"}', 900007: '{"op":"dialog","options":[]}' };
      for (const [id, text] of Object.entries(raw)) window.dispatchEvent(new CustomEvent('kestravon:request', { detail: id + ':' + text }));
      await new Promise((r) => setTimeout(r, 300));
      window.removeEventListener('kestravon:response', listener);
      return answers;`);
    assert.ok(raw.ok, raw.e);
    assert.deepEqual(raw.v, {
      900001: '0Malformed message to the shell: not JSON',
      900002: '0Malformed message to the shell: not an object',
      900003: '0Malformed message to the shell: missing command name',
      900004: '0Malformed message to the shell: not an object',
      900005: '0Malformed message to the shell: the command name must be a string',
      900006: '0Malformed message to the shell: the address must be a string',
      900007: '0Malformed message to the shell: dialog options must be an object',
    });

    const huge = await inPage(driver, `
      await window.__KESTRAVON__.invoke('get_config', { big: 'x'.repeat(65 * 1024 * 1024) });`);
    assert.deepEqual(huge, { ok: false, e: 'Malformed message to the shell: the message is larger than 64 MiB' });

    const many = await inPage(driver, `
      const calls = await Promise.allSettled(Array.from({ length: 2000 }, (_, i) =>
        window.__KESTRAVON__.invoke(i % 2 ? 'get_config' : 'no_such_command', {})));
      return [calls.filter((c) => c.status === 'fulfilled').length,
              calls.filter((c) => c.reason === 'Command no_such_command not found').length];`);
    assert.deepEqual(many, { ok: true, v: [1000, 1000] });
  });

  it('drops a dialog answer for a page that has gone', async () => {
    const picker = () => {
      try {
        return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Pick the server folder$'])
          .toString().trim().split('\n')[0];
      } catch { return ''; }
    };
    await driver.executeScript(`window.__KESTRAVON__.dialog.open({ directory: true, title: 'Pick the server folder' });`);
    const id = await waitFor(picker, { what: 'the folder picker' });
    await driver.executeScript('location.reload()');
    // A look at the page while it still unloads fails; look again.
    await waitFor(() => driver.executeScript('return document.readyState === "complete" && !!window.__KESTRAVON__')
      .catch(() => false), { what: 'the reloaded page' });
    // No window manager: focus the picker directly, then cancel it.
    execFileSync('xdotool', ['windowfocus', '--sync', id]);
    execFileSync('xdotool', ['key', 'Escape']);
    await waitFor(() => !picker(), { what: 'the picker to close' });
    const after = await inPage(driver, `return await window.__KESTRAVON__.invoke('get_config', {});`);
    assert.ok(after.ok, after.e);
  });

  it('answers the archive picker with the chosen path', async () => {
    const file = path.join(shell.root, 'pack.zip');
    fs.writeFileSync(file, 'PK');
    await driver.executeScript(`window.__e2ePick = undefined;
      window.__KESTRAVON__.dialog.open({ filters: [{ name: 'ZIP', extensions: ['zip'] }] })
        .then((v) => { window.__e2ePick = { v }; }, (e) => { window.__e2ePick = { e }; });`);
    const id = await waitFor(() => {
      try { return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Open File$']).toString().trim().split('\n')[0]; }
      catch { return ''; }
    }, { what: 'the file picker' });
    execFileSync('xdotool', ['windowfocus', '--sync', id]);
    await sleep(300);
    execFileSync('xdotool', ['key', 'ctrl+l']);
    await sleep(200);
    execFileSync('xdotool', ['type', '--delay', '20', file]);
    await sleep(200);
    execFileSync('xdotool', ['key', 'Return']);
    const picked = await waitFor(() => driver.executeScript('return window.__e2ePick'), { what: 'the answer' });
    assert.deepEqual(picked, { v: file });
  });

  it('delivers a file dropped on the window to the page with its path', async () => {
    const file = path.join(shell.root, 'update 1.zip');
    fs.writeFileSync(file, 'PK');
    await driver.executeScript(`window.__e2eDrops = []; window.__KESTRAVON__.window.onDragDrop((e) => window.__e2eDrops.push(e));`);
    await dragFilesTo([file], [690, 505]);
    const drops = await waitFor(async () => {
      const events = await driver.executeScript('return window.__e2eDrops');
      return events.some((e) => e.type === 'drop') && events;
    }, { what: 'the drop event' });
    const types = drops.map((e) => e.type);
    assert.equal(types[0], 'enter');
    assert.equal(types.at(-1), 'drop');
    assert.ok(!types.includes('leave'), types.join(','));
    const enter = drops[0];
    const drop = drops.at(-1);
    assert.deepEqual(enter.paths, [file]);
    assert.deepEqual(drop.paths, [file]);
    // The window's top-left corner is at (200, 100): 690,505 on screen is 490,405 in the page.
    assert.deepEqual(drop.position, { x: 490, y: 405 });
  });

  it('ends the process when the window is closed', async () => {
    const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Kestravon$']).toString().trim().split('\n')[0];
    const pid = Number(execFileSync('xdotool', ['getwindowpid', id]).toString().trim());
    assert.ok(pid > 0);
    await driver.close();
    await waitFor(() => !fs.existsSync(`/proc/${pid}`) || fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(' ')[2] === 'Z',
      { what: 'the program to end' });
  });
});
