// measure.mjs: the web page's figures: its size, the time from load to "click to start" and from the start
// click to the first frame, and the CPU the tab uses while the main menu blinks, side by side with a plain
// canvas page (plain.html) blinking the same bar as often; in the CRT look; and the tab hidden.
// Usage: node measure.mjs PAGE_URL BUILD_DIR   (see measure.sh)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

// The browser test's packages serve the benchmark too.
const testsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../tests/web');
const { chromium } = createRequire(path.join(testsDir, 'package.json'))('playwright-core');

const [pageUrl, buildDir] = process.argv.slice(2);
const kib = (bytes) => (bytes / 1024).toFixed(0) + ' KiB';

let total = 0, totalGzip = 0;
for (const file of ['vorth.html', 'vorth-worker.js', 'vorth-look.js', 'vorth.js', 'vorth.wasm', 'vorth.data']) {
  const bytes = fs.readFileSync(path.join(buildDir, file));
  const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  totalGzip += gzip;
  console.log(`${file.padEnd(15)} ${kib(bytes.length).padStart(9)}  (gzip ${kib(gzip)})`);
}
console.log(`${'page'.padEnd(15)} ${kib(total).padStart(9)}  (gzip ${kib(totalGzip)})`);

// CPU seconds of the browser's processes (all of them: the tab's renderer, the browser, its helpers): the
// processes below this one, less this one's own.
function browserCpuSeconds() {
  const rootPid = process.pid;
  const hz = 100;
  let seconds = 0;
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      children.set(Number(entry), { parent: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / hz });
    } catch { /* gone */ }
  }
  const inTree = (pid) => { for (let p = pid; p > 1; p = children.get(p)?.parent ?? 0) if (p === rootPid) return true; return false; };
  for (const [pid, info] of children) if (pid !== rootPid && inTree(pid)) seconds += info.cpu;
  return seconds;
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const viewport = { width: 960, height: 720 };
const page = await browser.newPage({ viewport });
const taskClock = async (tab) => {
  const session = await tab.context().newCDPSession(tab);
  await session.send('Performance.enable');
  return async () => (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
};
const vorthTask = await taskClock(page);

await page.goto(pageUrl);
await page.waitForFunction(() => vorthPage.status === 'ready', null, { timeout: 60000 });
await page.click('#overlay');
await page.waitForFunction(async () => (await vorthPage.stats()).presents > 0);
const timings = await page.evaluate(() => ({ ready: vorthPage.readyMs, first: vorthPage.firstFrameMs }));
console.log(`load to "click to start": ${timings.ready.toFixed(0)} ms; start click to first frame: ${timings.first.toFixed(1)} ms`);

// The title, the introduction skipped with Space, then the menu blinks and waits for a key.
await page.waitForTimeout(5000);
await page.keyboard.press('Space');
await page.waitForTimeout(7000);

// Which rows the menu's blinking presents. The program lights its bar for about 31 ms and darkens it for
// about 94 ms, 16 changes a second; the plain page blinks the same rows at that pace (plain.html's
// defaults). Each tab's wakes a second are counted beside its presents (the plain page wakes once for each
// change it presents).
const rows = await page.evaluate(async () => [...new Set((await vorthPage.stats()).spans)]);
console.log(`the menu presents rows ${rows.join(', ')}`);

// The plain page beside it, blinking the same bar as often.
const plain = await browser.newPage({ viewport });
const plainTask = await taskClock(plain);
await plain.goto(new URL('plain.html', pageUrl).href);
await plain.waitForTimeout(2000);

// Rounds over the same wall time for both tabs: the share of a core each tab's main thread is busy,
// and its cost a present; in the sharp look, then in the CRT look (drawn through WebGL where the browser
// has a graphics card for it).
const rounds = 5, seconds = 10;
const sorted = (list) => [...list].sort((a, b) => a - b);
const summary = (list, digits) => {
  const s = sorted(list);
  return `${s[s.length >> 1].toFixed(digits)} (${s[0].toFixed(digits)} to ${s[s.length - 1].toFixed(digits)})`;
};
async function sideBySide(look) {
  const tabs = [{ name: 'vorth', task: vorthTask, presents: async () => (await page.evaluate(() => vorthPage.stats())).presents,
                  wakes: async () => (await page.evaluate(() => vorthPage.stats())).sleeps, busy: [], each: [] },
                { name: 'plain', task: plainTask, presents: () => plain.evaluate(() => window.presents),
                  wakes: () => plain.evaluate(() => window.presents), busy: [], each: [] }];
  console.log(`${look}:`);
  const cpu0 = browserCpuSeconds(), start = performance.now();
  for (let round = 0; round < rounds; ++round) {
    for (const tab of tabs) { tab.task0 = await tab.task(); tab.presents0 = await tab.presents(); tab.wakes0 = await tab.wakes(); }
    const wall0 = performance.now();
    await page.waitForTimeout(seconds * 1000);
    const wall = (performance.now() - wall0) / 1000;
    const line = [];
    for (const tab of tabs) {
      const task = (await tab.task()) - tab.task0, presents = (await tab.presents()) - tab.presents0;
      const wakes = (await tab.wakes()) - tab.wakes0;
      tab.busy.push(100 * task / wall);
      tab.each.push(1000 * task / Math.max(1, presents));
      line.push(`${tab.name} ${(100 * task / wall).toFixed(2)} % (${(presents / wall).toFixed(1)} presents and ` +
                `${(wakes / wall).toFixed(1)} wakes a second, ` +
                `${(1000 * task / Math.max(1, presents)).toFixed(3)} ms each)`);
    }
    console.log(`  round ${round + 1}, ${wall.toFixed(0)} s: ${line.join('; ')}`);
  }
  const cpu = (browserCpuSeconds() - cpu0) / ((performance.now() - start) / 1000);
  for (const tab of tabs)
    console.log(`  ${tab.name.padEnd(5)} main thread: median ${summary(tab.busy, 2)} % of a core, ${summary(tab.each, 3)} ms a present`);
  console.log(`  all browser processes, both tabs: ${(100 * cpu).toFixed(1)} % of a core`);
}

// What the tab's threads do in a few seconds: frames begun on the main thread (its work for a picture)
// against frames the compositor drew, from Chromium's trace.
async function frames(look) {
  const traceSeconds = 4;
  await browser.startTracing(page, { categories: ['cc', 'blink', 'toplevel', 'disabled-by-default-devtools.timeline.frame'] });
  const presents0 = (await page.evaluate(() => vorthPage.stats())).presents;
  await page.waitForTimeout(traceSeconds * 1000);
  const presents = (await page.evaluate(() => vorthPage.stats())).presents - presents0;
  const events = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
  const threads = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
  const count = (name, thread) => events.filter((e) => e.name === name && (e.ph === 'X' || e.ph === 'B') &&
                                                (threads.get(`${e.pid}:${e.tid}`) || '').startsWith(thread)).length;
  const perSecond = (n) => (n / traceSeconds).toFixed(1);
  // The share of a core a thread's tasks took, in vorth's renderer (the one with the game's worker) or in
  // the plain page's (the other).
  const workerKey = [...threads].find(([, name]) => name.startsWith('DedicatedWorker'));
  const vorthPid = workerKey ? workerKey[0].split(':')[0] : null;
  const busy = (thread, ours = true) => {
    let micros = 0;
    for (const e of events)
      if (e.ph === 'X' && /RunTask$/.test(e.name) && (e.cat || '').includes('toplevel') &&
          (String(e.pid) === vorthPid) === ours && (threads.get(`${e.pid}:${e.tid}`) || '').startsWith(thread))
        micros += e.dur || 0;
    return (100 * micros / 1e6 / traceSeconds).toFixed(2);
  };
  console.log(`  ${look}, ${traceSeconds} s traced: ${perSecond(presents)} presents a second; the main thread began ` +
              `${perSecond(count('ThreadProxy::BeginMainFrame', 'CrRendererMain') + count('ProxyMain::BeginMainFrame', 'CrRendererMain'))} frames a second, ` +
              `the compositor drew ${perSecond(count('ProxyImpl::ScheduledActionDraw', 'Compositor'))}; tasks took ` +
              `${busy('CrRendererMain')} % of a core on vorth's main thread, ${busy('DedicatedWorker')} % on its game's ` +
              `worker, ${busy('CrRendererMain', false)} % on the plain page's main thread`);
}

await sideBySide('sharp');
await frames('sharp');
await page.keyboard.press('F10');
await page.waitForTimeout(1000);
await sideBySide(`CRT look (${await page.evaluate(() => vorthPage.crtKind())})`);
await frames('CRT look');
await page.keyboard.press('F10');

// Hidden: the page as a hidden tab sees it (the test's way: the page's own visibility state).
await page.evaluate(() => {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
  document.dispatchEvent(new Event('visibilitychange'));
});
await page.waitForTimeout(1000);
const vorthPresents = async () => (await page.evaluate(() => vorthPage.stats())).presents;
const hidden0 = await vorthTask(), hiddenPresents0 = await vorthPresents(), hiddenWall0 = performance.now();
await page.waitForTimeout(seconds * 1000);
const hiddenWall = (performance.now() - hiddenWall0) / 1000;
console.log(`hidden tab, ${hiddenWall.toFixed(0)} s: vorth's main thread ${(100 * ((await vorthTask()) - hidden0) / hiddenWall).toFixed(3)} %, ` +
            `${(await vorthPresents()) - hiddenPresents0} presents`);
await browser.close();
