// profile.mjs: where the tab's main thread spends its time while the main menu blinks: a sampling
// profile of the page (JavaScript and WebAssembly functions by self time) over some seconds.
// Usage: node profile.mjs PAGE_URL [SECONDS]   (see measure.sh; a build linked with --profiling-funcs names
// the WebAssembly functions)
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const testsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../tests/web');
const { chromium } = createRequire(path.join(testsDir, 'package.json'))('playwright-core');
const [pageUrl, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 10);

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
await page.goto(pageUrl);
await page.waitForFunction(() => (window.vorthPage ? vorthPage.status === 'ready' : true), null, { timeout: 60000 });
if (await page.evaluate(() => !!window.vorthPage)) {
  await page.click('#overlay');
  await page.waitForTimeout(5000);
  await page.keyboard.press('Space');
  await page.waitForTimeout(7000);
} else {
  await page.waitForTimeout(2000);
}
const session = await page.context().newCDPSession(page);
await session.send('Profiler.enable');
await session.send('Profiler.setSamplingInterval', { interval: 50 });
await session.send('Profiler.start');
await page.waitForTimeout(seconds * 1000);
const { profile } = await session.send('Profiler.stop');
await browser.close();

// Self time by function, and the total under each function.
const byId = new Map(profile.nodes.map((node) => [node.id, node]));
const parent = new Map();
for (const node of profile.nodes) for (const child of node.children || []) parent.set(child, node.id);
const self = new Map(), total = new Map();
const dt = profile.timeDeltas;
const name = (node) => `${node.callFrame.functionName || '(anonymous)'} ${node.callFrame.url.split('/').pop()}:${node.callFrame.lineNumber}`;
for (let i = 0; i < profile.samples.length; ++i) {
  const ms = (dt[i + 1] ?? 0) / 1000;
  let node = byId.get(profile.samples[i]);
  self.set(name(node), (self.get(name(node)) || 0) + ms);
  const seen = new Set();
  for (let id = node.id; id !== undefined; id = parent.get(id)) {
    const n = name(byId.get(id));
    if (seen.has(n)) continue;
    seen.add(n);
    total.set(n, (total.get(n) || 0) + ms);
  }
}
const show = (map, title) => {
  console.log(`${title} (ms over ${seconds} s):`);
  for (const [n, ms] of [...map].sort((a, b) => b[1] - a[1]).slice(0, 40)) console.log(`${ms.toFixed(1).padStart(9)}  ${n}`);
};
show(self, 'self time');
show(total, 'total time');
