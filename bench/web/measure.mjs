// measure.mjs: the web page's figures: its size, the time from load to "click to start" and from the start
// click to the first frame, and the CPU the tab uses while the main menu blinks, sharp and in the CRT look.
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
for (const file of ['vorth.html', 'vorth.js', 'vorth.wasm', 'vorth.data']) {
  const bytes = fs.readFileSync(path.join(buildDir, file));
  const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  totalGzip += gzip;
  console.log(`${file.padEnd(11)} ${kib(bytes.length).padStart(9)}  (gzip ${kib(gzip)})`);
}
console.log(`${'page'.padEnd(11)} ${kib(total).padStart(9)}  (gzip ${kib(totalGzip)})`);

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
const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
const session = await page.context().newCDPSession(page);
await session.send('Performance.enable');
const taskSeconds = async () =>
  (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;

await page.goto(pageUrl);
await page.waitForFunction(() => vorthPage.status === 'ready', null, { timeout: 60000 });
await page.click('#overlay');
await page.waitForFunction(() => vorthPage.presents > 0);
const timings = await page.evaluate(() => ({ ready: vorthPage.readyMs, first: vorthPage.firstFrameMs }));
console.log(`load to "click to start": ${timings.ready.toFixed(0)} ms; start click to first frame: ${timings.first.toFixed(1)} ms`);

// The title, the introduction skipped with Space, then the menu blinks and waits for a key.
await page.waitForTimeout(5000);
await page.keyboard.press('Space');
await page.waitForTimeout(7000);
const seconds = 20;
// measure(WHAT): the tab's main thread, all of the browser's processes and the frames while the menu blinks.
async function measure(what) {
  const cpu0 = browserCpuSeconds(), task0 = await taskSeconds(), presents0 = await page.evaluate(() => vorthPage.presents);
  const wall0 = performance.now();
  await page.waitForTimeout(seconds * 1000);
  const wall = (performance.now() - wall0) / 1000;
  const cpu = browserCpuSeconds() - cpu0, task = (await taskSeconds()) - task0;
  const presents = (await page.evaluate(() => vorthPage.presents)) - presents0;
  console.log(`${what}, ${wall.toFixed(0)} s: the tab's main thread busy ${(100 * task / wall).toFixed(2)} %, ` +
              `all browser processes ${(100 * cpu / wall).toFixed(2)} % of a core, ${(presents / wall).toFixed(1)} frames a second`);
}
await measure('blinking menu');
// The CRT look (target: the main thread at most 1.5 %), drawn through WebGL where the browser has it.
await page.keyboard.press('F10');
await page.waitForTimeout(1000);
await measure(`blinking menu in the CRT look (${await page.evaluate(() => vorthPage.crtKind())})`);
await browser.close();
