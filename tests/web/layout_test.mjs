// layout_test.mjs: the page's own buttons, its note and the rewind mark in headless Chromium, for a mouse
// and for a touch screen, on pages of many shapes: never on the picture, never on each other or on the
// touch controls, on the screen; the picture as large as they leave it, and the same whether the mark
// shows or not.
// Usage: node layout_test.mjs PAGE_URL
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { engine, launchBrowser, layoutFaults, layoutRects, needs, openPage, resize } from './support.mjs';

const [pageUrl] = process.argv.slice(2);
const longNote = 'A new version of vorth is ready: it starts when the page is loaded again.';
let browser;

async function open(viewport, options = {}) {
  const context = await browser.newContext({ viewport, ...options });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await openPage(page, pageUrl);
  return { context, page };
}

// The page at each shape, with the mark shown and hidden and with a note and without: no faults, a 4:3
// picture at least `share` of the largest the page could show, and the mark's room kept while it is hidden.
async function checkShapes(page, shapes, share) {
  const faults = [];
  for (const [width, height] of shapes) {
    const viewport = { width, height };
    if ((await resize(page, viewport)) === false) {
      console.log(`# ${engine.name}: skipped the page at ${width} x ${height}: the browser's window cannot be made that small`);
      continue;
    }
    for (const note of ['', longNote]) {
      await page.evaluate((text) => vorthPage.message(text), note);
      const pictures = [];
      for (const mark of [0, 1, 2, 3, 4]) {
        await page.evaluate((what) => vorthPage.mark(what), mark);
        const rects = await layoutRects(page);
        const at = `${width} x ${height}, mark ${mark}${note ? ', a note' : ''}`;
        for (const fault of layoutFaults(rects, viewport)) faults.push(`${at}: ${fault}`);
        const { picture } = rects, pictureWidth = picture.right - picture.left;
        if (Math.abs(pictureWidth * 3 / 4 - (picture.bottom - picture.top)) > 1) faults.push(`${at}: the picture is not 4:3`);
        // The picture's share is a figure of the page, taken in Chromium: other engines' fonts make the note
        // longer or shorter, and what it leaves the picture is told, not failed.
        if (pictureWidth < share * Math.min(width, height * 4 / 3)) {
          if (engine.name === 'chromium') faults.push(`${at}: the picture is small: ${pictureWidth}`);
          else console.log(`# ${engine.name}: ${at}: the picture is ${pictureWidth} pixels wide, less than ${share} of the page's`);
        }
        pictures.push(JSON.stringify(picture));
      }
      if (new Set(pictures).size !== 1) faults.push(`${width} x ${height}: the picture moves with the mark: ${pictures}`);
    }
  }
  return faults;
}

describe('the page\'s buttons, note and mark beside the picture', () => {
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  it('keeps them off the picture for a mouse: in a margin where there is one, in a band made for them where not', async () => {
    const { context, page } = await open({ width: 1024, height: 768 });
    // Exactly 4:3, near it either way, wide, very wide, tall, narrow and small.
    const shapes = [[1024, 768], [800, 600], [1280, 720], [1366, 768], [1100, 800], [1000, 800], [2000, 600],
                    [800, 500], [700, 800], [420, 600], [360, 300]];
    assert.deepEqual(await checkShapes(page, shapes, 0.75), []);
    // A wide page keeps the whole height for the picture, its buttons in the right margin; one of the
    // picture's shape gives up just the buttons' band below it.
    await page.evaluate(() => { vorthPage.message(''); vorthPage.mark(0); });
    await resize(page, { width: 1280, height: 720 });
    let { picture, controls } = await layoutRects(page);
    assert.equal(picture.bottom - picture.top, 720, 'the whole height');
    assert.ok(controls.every((c) => c.left >= picture.right), 'the buttons on the right');
    await resize(page, { width: 1024, height: 768 });
    ({ picture, controls } = await layoutRects(page));
    assert.equal(picture.top, 0, 'the picture at the top');
    const band = 768 - picture.bottom;
    assert.ok(band >= 20 && band <= 40, `a band as high as a button and its gaps: ${band}`);
    assert.ok(controls.every((c) => c.top >= picture.bottom), 'the buttons below');
    await context.close();
  });

  it('keeps them off the picture and off the touch controls on a touch screen', async (t) => {
    if (!needs('touch', t, 'its WebDriver has no touch screen')) return;
    const { context, page } = await open({ width: 844, height: 390 }, { hasTouch: true, isMobile: true });
    assert.ok(await page.$eval('#touch', (element) => !element.hidden), 'the touch controls are shown');
    const shapes = [[844, 390], [640, 360], [390, 844], [360, 640], [1024, 768], [768, 1024]];
    assert.deepEqual(await checkShapes(page, shapes, 0.5), []);
    await context.close();
  });
});
