// worker_test.mjs: the page and the game's worker: a worker, game, WebAssembly or data package that
// cannot be loaded (one cut short too) makes the page say so in its overlay instead of "Loading…" for ever; a question the worker cannot
// answer is answered with an error, so that no wait of the page's is left open; a reset of the progress
// is kept until a load has done it.
// Usage: node worker_test.mjs PAGE_URL
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { engine, launchBrowser, needs } from './support.mjs';

const [pageUrl] = process.argv.slice(2);
let browser;

describe("the page's worker", () => {
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser.close(); });

  it('says why the game could not start when a file of it cannot be loaded', async (t) => {
    if (!needs('route', t, 'WebDriver cannot answer in place of the server')) return;
    const missing = (route) => route.fulfill({ status: 404, body: 'not here' });
    const cases = [
      ['vorth-worker.js', missing, /its worker \(vorth-worker\.js\) could not be loaded/],
      // Firefox's error event for a worker's script that does not parse carries no message.
      ['vorth-worker.js', (route) => route.fulfill({ contentType: 'text/javascript', body: 'not a script (' }),
       engine.name === 'firefox' ? /its worker \(vorth-worker\.js\) could not be loaded/ : /SyntaxError/],
      ['vorth.js', missing, /vorth\.js/],
      ['vorth-look.js', missing, /vorth-look\.js/],
      ['vorth.wasm', missing, /WebAssembly/],
      ['vorth.wasm', (route) => route.fulfill({ contentType: 'application/wasm', body: 'not a module' }), /WebAssembly/],
      // The data package cut short: the game never plays its files empty.
      ['vorth.data', async (route) => {
        const whole = await (await route.fetch()).body();
        await route.fulfill({ contentType: 'application/octet-stream', body: whole.subarray(0, 1000) });
      }, /the game's data \(vorth\.data\) could not be loaded: damaged: 1000 bytes of its \d+/],
      ['vorth.data', missing, /the game's data \(vorth\.data\) could not be loaded: 404/],
    ];
    for (const [file, answer, reason] of cases) {
      if (engine.name === 'firefox' && ['vorth.wasm', 'vorth.data'].includes(file)) {
        // The WebAssembly and the data are fetched by the game's worker, and Firefox's WebDriver BiDi
        // answers no request of a worker's fetch in the server's place.
        console.log(`# firefox: skipped "${file}: ${reason}": its WebDriver BiDi cannot answer a worker's fetch`);
        continue;
      }
      const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
      try {
        await context.route('**/' + file, answer);
        const page = await context.newPage();
        await page.goto(pageUrl);
        await page.waitForFunction(() => vorthPage.status !== 'loading', null, { timeout: 15000 });
        const [status, text] = await page.evaluate(() => [vorthPage.status, document.getElementById('overlay').textContent]);
        assert.equal(status, 'refused', `${file}: nothing is played`);
        assert.match(text, /^vorth could not start: /, `${file}: the overlay says so`);
        assert.match(text, reason, `${file}: and why: ${text}`);
      } finally {
        await context.close();
      }
    }
  });

  it('keeps a reset asked for until a load of the page has done it', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    try {
      const page = await context.newPage();
      const asked = () => page.evaluate(() => localStorage.getItem('vorth-reset-progress') !== null);
      await page.goto(pageUrl);
      await page.evaluate(() => localStorage.setItem('vorth-reset-progress', '1'));
      // A load that refuses its key script never gets to the progress: the request stays for the next.
      await page.goto(pageUrl + '?keys=no-such-file.keys');
      await page.waitForFunction(() => vorthPage.status === 'refused', null, { timeout: 15000 });
      assert.equal(await asked(), true, 'kept over a refused load');
      await page.goto(pageUrl);
      await page.waitForFunction(() => vorthPage.status === 'ready', null, { timeout: 30000 });
      assert.equal(await asked(), false, 'done by the next');
    } finally {
      await context.close();
    }
  });

  it('answers a question it cannot answer with an error', async (t) => {
    if (!needs('initScripts', t, "WebDriver runs no script before the page's own")) return;
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    try {
      // The page's worker, kept where the test can post to it as the page does.
      await context.addInitScript(() => {
        const Made = Worker;
        window.Worker = class extends Made { constructor(...args) { super(...args); window.testWorker = this; } };
      });
      const page = await context.newPage();
      await page.goto(pageUrl);
      await page.waitForFunction(() => window.vorthPage && vorthPage.status === 'ready', null, { timeout: 30000 });
      const replies = await page.evaluate(() => new Promise((resolve) => {
        const got = new Map();
        testWorker.addEventListener('message', ({ data }) => {
          if (data.type !== 'reply' || data.id < 1000) return;
          got.set(data.id, data);
          if (got.size === 3) resolve([...got.values()].sort((a, b) => a.id - b.id));
        });
        // No such question, a name that objects have but the worker's tables do not, no such call.
        testWorker.postMessage({ type: 'ask', id: 1000, what: 'nothing' });
        testWorker.postMessage({ type: 'ask', id: 1001, what: 'constructor' });
        testWorker.postMessage({ type: 'ask', id: 1002, what: 'look', call: 'toString' });
      }));
      assert.deepEqual(replies.map(({ id, error }) => [id, typeof error]), [[1000, 'string'], [1001, 'string'], [1002, 'string']]);
      // Through the page's own calls: a call the worker's game directory does not have is an error too.
      const wrong = await page.evaluate(() => vorthPage.fs('constructor').then(() => 'answered', (error) => error.message));
      assert.match(wrong, /no such call/);
      assert.equal((await page.evaluate(() => vorthPage.stats())).presents, 0, 'and the worker answers on');
    } finally {
      await context.close();
    }
  });
});
