// kept_run_test.mjs: the run the page keeps follows play, in the headless browsers: a reload in the middle of a
// run comes back to within a second or two of that moment, paused until a key, even in a page that is
// given no unload or visibility event at all; a run played on after a hidden tab was shown again replaces
// what was kept then; a session that ends leaves nothing kept; on a touch screen the mark says to tap,
// and a tap on the picture plays on.
// Usage: node kept_run_test.mjs PAGE_URL
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clock, launchBrowser, needs, openPage, pageReady, playFor, setHidden, startSession, untilMoment } from './support.mjs';

const [pageUrl] = process.argv.slice(2);
let browser;

// A tab whose page never hears that it is hidden or unloaded, as when the browser is killed.
async function deafPage(context) {
  await context.addInitScript(() => {
    const add = EventTarget.prototype.addEventListener;
    const unheard = ['visibilitychange', 'pagehide', 'beforeunload', 'unload', 'freeze'];
    EventTarget.prototype.addEventListener = function (type, ...rest) {
      if (!unheard.includes(type)) add.call(this, type, ...rest);
    };
  });
  return context.newPage();
}
// Loads the page again (a reload, as a navigation to the same address), starts the session, and the
// moment it came back to, paused.
async function cameBack(page, start = () => startSession(page)) {
  await page.goto(pageUrl);
  await pageReady(page);
  await start();
  await page.waitForFunction(() => vorthPage.marked === 2, null, { timeout: 30000 });
  return clock(page);
}
const kept = (page) => page.evaluate(async () => (await vorthPage.fs('readdir', '/vorth')).includes('vorth.resume'));

describe('the run the page keeps', () => {
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  it('comes back after a reload to where the run was, with no unload event, paused until a key', async (t) => {
    if (!needs('initScripts', t, 'a page deaf to its unload needs a script run before its own')) return;
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    const page = await deafPage(context);
    await openPage(page, pageUrl);  // a context of its own: nothing kept before
    await startSession(page);
    await page.keyboard.press('KeyS');  // the music on
    await untilMoment(page, 4);
    const left = await clock(page);
    const back = await cameBack(page);
    assert.ok(back <= left && back >= left - 2, `came back at ${back} s, left at ${left} s`);
    assert.match(await page.textContent('#mark'), /press a key/);
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => vorthPage.marked === 0);
    await playFor(page, 0.5);
    await context.close();
  });

  it('keeps the run played on after a hidden tab was shown again, not the moment it was hidden', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    const page = await context.newPage();
    await openPage(page, pageUrl);  // a context of its own: nothing kept before
    await startSession(page);
    await untilMoment(page, 3);
    await setHidden(page, true);
    await page.waitForFunction(async () => (await vorthPage.fs('readdir', '/vorth')).includes('vorth.resume'));
    await setHidden(page, false);
    await untilMoment(page, 8);
    const left = await clock(page);
    const back = await cameBack(page);
    assert.ok(back <= left && back >= left - 2, `came back at ${back} s, left at ${left} s`);
    await context.close();
  });

  it('keeps nothing once the session has ended', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    const page = await context.newPage();
    await openPage(page, pageUrl);  // a context of its own: nothing kept before
    await startSession(page);
    // The introduction skipped, then Quit (up from the top of the menu), as quit.keys plays it.
    await untilMoment(page, 5.2);
    await page.waitForFunction(async () => (await vorthPage.fs('readdir', '/vorth')).includes('vorth.resume'));
    await page.keyboard.press('Space');
    await untilMoment(page, 10.3);
    await page.keyboard.press('ArrowUp');
    await untilMoment(page, 10.7);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => vorthPage.status === 'ready' && vorthPage.sessionStatus !== null, null,
                               { timeout: 30000 });
    assert.equal(await kept(page), false, 'no run is kept');
    // Nor in the browser's storage, where the next visit finds it: the page loaded again takes up none.
    await page.goto(pageUrl);
    await pageReady(page);
    assert.equal(await kept(page), false, 'no run comes back after a reload');
    await context.close();
  });

  it('says to tap on a touch screen, and a tap on the picture plays on', async (t) => {
    if (!needs('touch', t, 'it taps a touch screen')) return;
    const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    await openPage(page, pageUrl);  // a context of its own: nothing kept before
    await page.touchscreen.tap(422, 195);
    await page.waitForFunction(() => vorthPage.status === 'running');
    await untilMoment(page, 3);
    const left = await clock(page);
    await setHidden(page, true);
    await page.waitForFunction(async () => (await vorthPage.fs('readdir', '/vorth')).includes('vorth.resume'));
    const back = await cameBack(page, () => page.touchscreen.tap(422, 195));
    assert.ok(back >= left - 2 && back <= left + 1, `came back at ${back} s, left at ${left} s`);
    assert.match(await page.textContent('#mark'), /tap the picture/);
    const picture = await page.$eval('#screen', (element) => {
      const r = element.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.touchscreen.tap(picture.x, picture.y);
    await page.waitForFunction(() => vorthPage.marked === 0);
    await playFor(page, 0.5);
    await context.close();
  });
});
