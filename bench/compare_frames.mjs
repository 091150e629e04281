// The longest gap between two painted frames of the page while Smart Compare
// takes an update archive of many changed files (KESTRAVON_BENCH_FILES,
// 20,000 by default): from the drop until the comparison shows, and from the
// click on "Apply" until the result shows. The page records the frames
// (requestAnimationFrame time stamps); the goal is a gap under 200 ms. Run by
// bench/compare_frames.sh under Xvfb; KESTRAVON_BENCH_ROUNDS rounds (1).
import os from 'node:os';
import {
  dragFilesTo, makeBigUpdate, openSmartCompare, saveServerFolder, startFrames, startSampleService, startShell, stopAll,
  stopFrames, waitFor,
} from '../tests/e2e/harness.mjs';

const FILES = Number(process.env.KESTRAVON_BENCH_FILES ?? 20000);
const ROUNDS = Number(process.env.KESTRAVON_BENCH_ROUNDS ?? 1);
const present = (driver, css) => driver.executeScript('return !!document.querySelector(arguments[0])', css);

async function round() {
  const service = await startSampleService();
  const shell = await startShell();
  const { driver } = shell;
  try {
    const big = makeBigUpdate(shell.root, FILES);
    await saveServerFolder(driver, big.server);
    await openSmartCompare(driver);

    await startFrames(driver);
    let begin = Date.now();
    await dragFilesTo([big.archive], [700, 450]);
    await waitFor(() => present(driver, '[data-testid=comparison]'), { timeout: 600000, interval: 100, what: 'the comparison' });
    const comparison = { ...(await stopFrames(driver)), seconds_with_the_drag: (Date.now() - begin) / 1000 };

    await startFrames(driver);
    begin = Date.now();
    await driver.executeScript('[...document.querySelectorAll("button")].find((b) => b.textContent === "🚀 Apply Selected Changes").click()');
    await waitFor(() => present(driver, '[data-testid=apply-result]'), { timeout: 600000, interval: 100, what: 'the result' });
    const apply = { ...(await stopFrames(driver)), seconds: (Date.now() - begin) / 1000 };
    return { comparison, apply };
  } finally {
    await stopAll(shell, service);
  }
}

const rounds = [];
for (let i = 0; i < ROUNDS; ++i) rounds.push(await round());
// Other builds may share the machine: the median of the rounds, and the worst.
const gaps = (part) => rounds.map((r) => r[part].longest_frame_gap_ms).sort((a, b) => a - b);
const summary = (part) => ({ median: gaps(part)[Math.floor((ROUNDS - 1) / 2)], worst: gaps(part).at(-1) });
console.log(JSON.stringify({
  files: FILES,
  goal_ms: 200,
  longest_frame_gap_ms: { comparison: summary('comparison'), apply: summary('apply') },
  rounds,
  load_average_1min: Number(os.loadavg()[0].toFixed(2)),
}, null, 2));
