// fallback_test.mjs: the page in a browser that cannot hand its canvas to a worker (no
// transferControlToOffscreen, as in older Safari): the worker sends the changed rows and the page draws
// them itself, to the same pictures as the headless host; and the CRT look, drawn on the page's main
// thread from the same rows, shows the same picture at its brightness.
// Usage: node fallback_test.mjs PAGE_URL HEADLESS_SNAPSHOT_DIR FAILURE_DIR
// The headless host has played menu_to_training.keys into HEADLESS_SNAPSHOT_DIR.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import pngjs from 'pngjs';
import { comparePictures, launchBrowser, openPage, setHidden, startSession } from './support.mjs';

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
// The mean brightness of each tenth of a picture's height, top to bottom.
function bands({ width, height, data }) {
  const means = [];
  for (let band = 0; band < 10; ++band) {
    let sum = 0;
    const top = Math.round(band * height / 10), bottom = Math.round((band + 1) * height / 10);
    for (let i = top * width * 4; i < bottom * width * 4; i += 4) sum += data[i] + data[i + 1] + data[i + 2];
    means.push(sum / 3 / ((bottom - top) * width));
  }
  return means;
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

  it('draws the rows the worker sends, to the same pictures as the headless host', async () => {
    await openPage(page, pageUrl + '?keys=menu_to_training.keys&look=crt&crt=2d');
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

  it('shows the CRT look, drawn on the page from the same rows, and switches with F10', async () => {
    // The look was chosen before the first picture: the layers have followed the whole session. With their
    // fade settled and the program stopped (a hidden tab), beside the sharp picture of the same moment.
    assert.equal(await page.evaluate(() => vorthPage.look()), 'crt');
    assert.equal(await page.evaluate(() => vorthPage.crtKind()), '2d');
    assert.ok(await page.isHidden('#screen') && await page.isVisible('#crt-layers'));
    await setHidden(page, true);
    await page.waitForTimeout(300);  // a sleep begun before may still end once
    await page.evaluate(async () => { await vorthPage.crtManualClock(); await vorthPage.crtAdvance(300); });
    await page.waitForTimeout(300);
    await page.evaluate(() => vorthPage.snapshot('sharp'));
    const sharp = await page.evaluate(() => {
      const s = vorthPage.snaps.sharp;
      return { width: s.width, height: s.height, data: Array.from(s.data) };
    });
    const at = await page.$eval('#crt-layers', (element) => element.getBoundingClientRect());
    const shown = PNG.sync.read(await page.screenshot({ clip: { x: at.left, y: at.top, width: at.width, height: at.height } }));
    assert.ok(mean(sharp) > 10, `the menu is not black (${mean(sharp).toFixed(1)})`);
    const ratio = mean(shown) / mean(sharp);
    assert.ok(Math.abs(ratio - 1) < 0.1, `the CRT look is ${ratio.toFixed(3)} as bright as the sharp picture`);
    // And the same picture: each tenth of its height as bright as the sharp one's (not the title, the
    // first picture, left standing: every later one came as changed rows).
    const sharpBands = bands(sharp), shownBands = bands(shown);
    assert.ok(shownBands.every((value, i) => Math.abs(value - sharpBands[i]) <= 0.1 * sharpBands[i] + 3),
              `the CRT look's bands ${shownBands.map((v) => v.toFixed(0))} against ${sharpBands.map((v) => v.toFixed(0))}`);

    // F10: sharp, the page's own canvas, which it drew all along; and the CRT look again.
    await page.keyboard.press('F10');
    assert.equal(await page.evaluate(() => vorthPage.look()), 'sharp');
    assert.ok(await page.isVisible('#screen') && await page.isHidden('#crt-layers'));
    const box = await page.$eval('#screen', (element) => element.getBoundingClientRect());
    const seen = PNG.sync.read(await page.screenshot({ clip: { x: box.left, y: box.top, width: box.width, height: box.height } }));
    assert.ok(Math.abs(mean(seen) / mean(sharp) - 1) < 0.1, `the sharp canvas shows the menu (${mean(seen).toFixed(1)})`);
    await page.keyboard.press('F10');
    assert.ok(await page.isHidden('#screen') && await page.isVisible('#crt-layers'));
    await setHidden(page, false);
    assert.deepEqual(errors, []);
  });
});
