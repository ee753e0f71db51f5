// measure.mjs: one page's CPU in headless Chromium, in a browser of its own (so that every process of the
// browser is the page's): the page's main thread, its workers, the compositor (the renderer's compositor
// thread and the display compositor's) and all of the browser's processes, over a stretch of wall time.
//   node measure.mjs URL START SECONDS
// The page opens at URL; vorth's page is started with a click once it says "click to start" (the time to
// that and from the click to the first picture are reported too). START seconds after the start the
// threads' CPU is read for SECONDS. Prints one line of JSON: the shares in per cent of one core.
// bench/web/measure.sh runs it for vorth's page and the plain page at the same time.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

// The browser test's packages serve the benchmark too.
const testsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../tests/web');
const { chromium } = createRequire(path.join(testsDir, 'package.json'))('playwright-core');

const [pageUrl, startText, secondsText] = process.argv.slice(2);
const start = Number(startText), seconds = Number(secondsText);

// CPU seconds of every thread of this process's descendants (the browser and its helpers), by process
// and thread: pid -> tid -> { name, main, cpu }; `main` marks a renderer's main thread (named after the
// program, where the others carry Chromium's thread names).
function threads() {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const ours = (pid) => { for (let p = pid; p > 1; p = parents.get(p) ?? 0) if (p === process.pid) return true; return false; };
  const result = new Map();
  for (const pid of parents.keys()) {
    if (pid === process.pid || !ours(pid)) continue;
    const list = new Map();
    try {
      const renderer = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        // The time on a processor in nanoseconds (schedstat), finer than the stat file's clock ticks.
        const name = fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        const ns = Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
        list.set(tid, { name, main: renderer && Number(tid) === pid, cpu: ns / 1e9 });
      }
    } catch { continue; }
    result.set(pid, list);
  }
  return result;
}

// The CPU of the threads that `match` takes, between two readings, in seconds.
function used(before, after, match) {
  let total = 0;
  for (const [pid, list] of after)
    for (const [tid, thread] of list) {
      if (!match(thread)) continue;
      const earlier = before.get(pid)?.get(tid);
      total += thread.cpu - (earlier ? earlier.cpu : 0);
    }
  return total;
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
// No service worker: a first visit would fetch the whole build into its cache while it is measured.
const context = await browser.newContext({ viewport: { width: 960, height: 720 }, serviceWorkers: 'block' });
const page = await context.newPage();
await page.goto(pageUrl);
const result = {};
const vorth = await page.evaluate(() => typeof vorthPage !== 'undefined');
if (vorth) {
  await page.waitForFunction(() => vorthPage.status === 'ready', null, { timeout: 120000 });
  await page.click('#overlay');
  await page.waitForFunction(() => vorthPage.firstFrameMs !== null, null, { timeout: 120000 });
  Object.assign(result, await page.evaluate(() => ({ readyMs: vorthPage.readyMs, firstFrameMs: vorthPage.firstFrameMs })));
}
const presents = async () => vorth ? (await page.evaluate(() => vorthPage.stats())).presents
                                   : page.evaluate(() => window.presents);
await page.waitForTimeout(start * 1000);
const before = threads(), presents0 = await presents(), wall0 = performance.now();
await page.waitForTimeout(seconds * 1000);
const after = threads(), presents1 = await presents();
const wall = (performance.now() - wall0) / 1000;
const share = (match) => 100 * used(before, after, match) / wall;
Object.assign(result, {
  main: share((thread) => thread.main),
  worker: share((thread) => thread.name.startsWith('DedicatedWorker')),
  compositor: share((thread) => thread.name === 'Compositor' || thread.name.startsWith('VizCompositor')),
  all: share(() => true),
  presents: (presents1 - presents0) / wall,
});
if (vorth) result.look = await page.evaluate(() => vorthPage.crtKind ? vorthPage.crtKind() : null).catch(() => null);
console.log(JSON.stringify(result));
await browser.close();
