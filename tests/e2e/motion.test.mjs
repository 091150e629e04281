// The window's decorative motion rests while nobody can watch it: the
// animated background and the pulse around the tour's lit element stop while
// another window has the focus, and move again when the window gets it back.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { By } from 'selenium-webdriver';
import { programWindow, startShell, waitFor } from './harness.mjs';

// The play state of every moving layer of the background, as drawn.
const backgroundStates = (driver) => driver.executeScript(`return [...document.querySelectorAll('.kv-bg *')]
  .filter((el) => getComputedStyle(el).animationName !== 'none')
  .map((el) => getComputedStyle(el).animationPlayState)`);

async function expectBackground(driver, state, what) {
  await waitFor(async () => {
    const states = await backgroundStates(driver);
    return states.length === 11 && states.every((s) => s === state);
  }, { what: `the background ${state} ${what}` });
}

const framePulse = (driver) => driver.executeScript(
  'return getComputedStyle(document.getElementById("kv-tour-frame")).animationPlayState');

// Another top-level window to take the focus: the drop test's drag source.
async function otherWindow() {
  const child = spawn(process.env.KESTRAVON_E2E_DRAG_SOURCE, ['40', '40', '/dev/null'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (chunk) => { out += chunk; });
  await waitFor(() => out.includes('ready'), { what: 'the other window' });
  const id = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)]).toString().trim().split('\n')[0];
  return { id, close: () => child.kill('SIGTERM') };
}

describe('kestravon decorative motion', () => {
  let shell;
  let other;
  before(async () => {
    shell = await startShell({ tour: true });
  });
  after(async () => {
    other?.close();
    await shell?.stop();
  });

  it('lets the tour steps pulse while the window has the focus', async () => {
    const { driver } = shell;
    await waitFor(() => driver.executeScript('return !!document.querySelector("#kv-tour[data-phase=welcome]")'), { what: 'the welcome card' });
    await (await driver.findElement(By.xpath("//button[text()=\"Let's Go →\"]"))).click();
    await expectBackground(driver, 'running', 'during the tour steps');
    assert.equal(await framePulse(driver), 'running');
  });

  it('rests while another window has the focus and moves again when the window gets it back', async () => {
    const { driver } = shell;
    const program = programWindow();
    execFileSync('xdotool', ['windowfocus', '--sync', program.id]);
    await expectBackground(driver, 'running', 'with the focus');
    other = await otherWindow();
    execFileSync('xdotool', ['windowfocus', '--sync', other.id]);
    await expectBackground(driver, 'paused', 'without the focus');
    assert.equal(await framePulse(driver), 'paused');
    // Moving the pointer over an unfocused window does not wake it.
    execFileSync('xdotool', ['mousemove', '--window', program.id, '600', '400']);
    execFileSync('xdotool', ['mousemove', '--window', program.id, '620', '420']);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.ok((await backgroundStates(driver)).every((s) => s === 'paused'));
    execFileSync('xdotool', ['windowfocus', '--sync', program.id]);
    await expectBackground(driver, 'running', 'with the focus back');
    assert.equal(await framePulse(driver), 'running');
  });
});
