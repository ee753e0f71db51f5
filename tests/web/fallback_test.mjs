// fallback_test.mjs: the page in a browser that cannot hand its canvas to a worker (no
// transferControlToOffscreen, as in older Safari): the worker sends the changed rows and the page draws
// them itself, to the same pictures as the headless host; and the rows of the CRT look, which the page
// puts on its CRT canvas, make the window's picture of the same display.
// Usage: node fallback_test.mjs PAGE_URL HEADLESS_SNAPSHOT_DIR FAILURE_DIR
// The headless host has played menu_to_training.keys into HEADLESS_SNAPSHOT_DIR.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import pngjs from 'pngjs';
import path from 'node:path';
import { comparePictures, compareWithNativeCrt, launchBrowser, needs, nextFrames, openPage, setHidden, startSession,
         untilHiddenAsleep } from './support.mjs';

const { PNG } = pngjs;
const [pageUrl, headlessDir, failureDir] = process.argv.slice(2);
const snaps = ['title.png', 'intro.png', 'menu.png', 'menu_training.png', 'speed_question.png', 'mission.png',
               'menu_again.png'];

// The mean brightness of RGBA pixels.
function mean({ data }) {
  let sum = 0;
  for (let i = 0; i < data.length; i += 4) sum += data[i] + data[i + 1] + data[i + 2];
  return sum / 3 / (data.length / 4);
}
describe('the page without OffscreenCanvas', () => {
  let browser, context, page;
  const errors = [];
  before(async () => {
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1200, height: 720 } });
    await context.addInitScript(() => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; });
    page = await context.newPage();
    page.on('pageerror', (error) => errors.push(error.message));
  });
  after(async () => { await browser?.close(); });

  it('draws the rows the worker sends, to the same pictures as the headless host', async (t) => {
    if (!needs('initScripts', t, "WebDriver runs no script before the page's own")) return;
    await openPage(page, pageUrl + '?keys=menu_to_training.keys&look=crt');
    assert.equal(await page.evaluate(() => typeof HTMLCanvasElement.prototype.transferControlToOffscreen), 'undefined');
    await startSession(page);
    await page.waitForFunction((name) => name in vorthPage.snaps, snaps[snaps.length - 1], { timeout: 50000 });
    const shots = await page.evaluate((names) => names.map((name) => {
      const s = vorthPage.snaps[name];
      return s && { name, width: s.width, height: s.height, data: Array.from(s.data) };
    }), snaps);
    assert.ok(shots.every(Boolean), 'the page took every snapshot');
    assert.deepEqual(comparePictures(shots, headlessDir, failureDir, 'fallback'), [],
                     `snapshots differ (both kept in ${failureDir})`);
    assert.deepEqual(errors, []);
  });

  it('shows the CRT look, drawn on the page from the rows the worker sends, and switches with F10', async (t) => {
    if (!needs('initScripts', t, "WebDriver runs no script before the page's own")) return;
    // The look was chosen before the first picture: its rows have come all through the session. Once
    // nothing glows it is the window's picture of the display, pixel for pixel, and the screen shows it.
    assert.equal(await page.evaluate(() => vorthPage.look()), 'crt');
    assert.ok(await page.isHidden('#screen') && await page.isVisible('#crt'));
    let still = false;
    for (let tries = 0; tries < 400 && !still; ++tries) still = await page.evaluate(() => vorthPage.crtSnapshot('crt'));
    assert.ok(still, 'a CRT picture with nothing glowing');
    const grab = (name) => page.evaluate((n) => {
      const s = vorthPage.snaps[n];
      return { width: s.width, height: s.height, data: Array.from(s.data) };
    }, name);
    const crt = await grab('crt'), sharp = await grab('crt_sharp');
    assert.ok(mean(sharp) > 10, `the menu is not black (${mean(sharp).toFixed(1)})`);
    assert.equal(compareWithNativeCrt(crt, sharp, path.join(failureDir, '..'), failureDir, 'fallback-crt'), 0,
                 `the page's CRT picture is the window's (both kept in ${failureDir})`);
    const ratio = mean(crt) / mean(sharp);
    assert.ok(Math.abs(ratio - 1) < 0.05, `the CRT look is ${ratio.toFixed(3)} as bright as the sharp picture`);
    await setHidden(page, true);
    await untilHiddenAsleep(page);  // a sleep begun before may still end once
    await page.evaluate(() => vorthPage.crtSnapshot('held'));
    const held = await grab('held');
    const at = await page.$eval('#crt', (element) => element.getBoundingClientRect());
    const shown = PNG.sync.read(await page.screenshot({ clip: { x: at.left, y: at.top, width: at.width, height: at.height } }));
    let differing = 0;
    for (let i = 0; i < shown.data.length; i += 4)
      if ([0, 1, 2].some((c) => shown.data[i + c] !== held.data[i + c])) ++differing;
    assert.equal(differing, 0, 'the screen shows the CRT canvas as it is');

    // F10: sharp, the page's own canvas, which it drew all along; and the CRT look again.
    await page.keyboard.press('F10');
    assert.equal(await page.evaluate(() => vorthPage.look()), 'sharp');
    assert.ok(await page.isVisible('#screen') && await page.isHidden('#crt'));
    const box = await page.$eval('#screen', (element) => element.getBoundingClientRect());
    const seen = PNG.sync.read(await page.screenshot({ clip: { x: box.left, y: box.top, width: box.width, height: box.height } }));
    assert.ok(mean(seen) > 10, `the sharp canvas shows the menu (${mean(seen).toFixed(1)})`);
    await page.keyboard.press('F10');
    assert.ok(await page.isHidden('#screen') && await page.isVisible('#crt'));
    await setHidden(page, false);
    assert.deepEqual(errors, []);
  });
});
