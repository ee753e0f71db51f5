// kept_run_test.mjs: the run the page keeps follows play, in headless Chromium: a reload in the middle of a
// run comes back to within a second or two of that moment, paused until a key, even in a page that is
// given no unload or visibility event at all; a run played on after a hidden tab was shown again replaces
// what was kept then; a session that ends leaves nothing kept; on a touch screen the mark says to tap,
// and a tap on the picture plays on.
// Usage: node kept_run_test.mjs PAGE_URL
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, setHidden, startSession } from './support.mjs';

const [pageUrl] = process.argv.slice(2);
let browser;

// The virtual second the host is at now: a snapshot it takes when it next looks at the page's events.
function virtualNow(page) {
  return page.evaluate(async () => {
    const name = `clock-${performance.now()}-${Math.random()}`;
    vorthPage.requestSnapshot(name);
    while (!(name in vorthPage.snaps)) await new Promise((resolve) => setTimeout(resolve, 10));
    const { at } = vorthPage.snaps[name];
    delete vorthPage.snaps[name];
    return at;
  });
}
// Until the host's clock has reached `seconds`.
async function untilVirtual(page, seconds) {
  const deadline = Date.now() + 30000;
  for (;;) {
    const now = await virtualNow(page);
    if (now >= seconds) return now;
    assert.ok(Date.now() < deadline, `the clock stays at ${now} s, short of ${seconds} s`);
    await page.waitForFunction(() => true, null, { polling: 'raf' });
  }
}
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
// After a reload: the session started, and the screen it came back to, paused.
async function cameBack(page, start = () => startSession(page)) {
  await start();
  await page.waitForFunction(() => vorthPage.marked === 2, null, { timeout: 30000 });
  return virtualNow(page);
}
const kept = (page) => page.evaluate(async () => (await vorthPage.fs('readdir', '/vorth')).includes('vorth.resume'));

describe('the run the page keeps', () => {
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  it('comes back after a reload to where the run was, with no unload event, paused until a key', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    const page = await deafPage(context);
    await openPage(page, pageUrl);  // a context of its own: nothing kept before
    await startSession(page);
    await page.keyboard.press('KeyS');  // the music on
    await untilVirtual(page, 4);
    const left = await virtualNow(page);
    await page.reload();
    await page.waitForFunction(() => window.vorthPage && vorthPage.status === 'ready', null, { timeout: 30000 });
    const back = await cameBack(page);
    assert.ok(back <= left && back >= left - 2, `came back at ${back} s, left at ${left} s`);
    assert.match(await page.textContent('#mark'), /press a key/);
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => vorthPage.marked === 0);
    await untilVirtual(page, back + 0.5);
    await context.close();
  });

  it('keeps the run played on after a hidden tab was shown again, not the moment it was hidden', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    const page = await context.newPage();
    await openPage(page, pageUrl);  // a context of its own: nothing kept before
    await startSession(page);
    await untilVirtual(page, 3);
    await setHidden(page, true);
    await page.waitForFunction(async () => (await vorthPage.fs('readdir', '/vorth')).includes('vorth.resume'));
    await setHidden(page, false);
    await untilVirtual(page, 8);
    const left = await virtualNow(page);
    await page.goto(pageUrl);
    await page.waitForFunction(() => window.vorthPage && vorthPage.status === 'ready', null, { timeout: 30000 });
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
    await untilVirtual(page, 5.2);
    await page.waitForFunction(async () => (await vorthPage.fs('readdir', '/vorth')).includes('vorth.resume'));
    await page.keyboard.press('Space');
    await untilVirtual(page, 10.3);
    await page.keyboard.press('ArrowUp');
    await untilVirtual(page, 10.7);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => vorthPage.status === 'ready' && vorthPage.sessionStatus !== null, null,
                               { timeout: 30000 });
    assert.equal(await kept(page), false, 'no run is kept');
    await context.close();
  });

  it('says to tap on a touch screen, and a tap on the picture plays on', async () => {
    const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
    const page = await deafPage(context);
    await openPage(page, pageUrl);  // a context of its own: nothing kept before
    await page.touchscreen.tap(422, 195);
    await page.waitForFunction(() => vorthPage.status === 'running');
    await untilVirtual(page, 3);
    const left = await virtualNow(page);
    await page.reload();
    await page.waitForFunction(() => window.vorthPage && vorthPage.status === 'ready', null, { timeout: 30000 });
    const back = await cameBack(page, () => page.touchscreen.tap(422, 195));
    assert.ok(back <= left && back >= left - 2, `came back at ${back} s, left at ${left} s`);
    assert.match(await page.textContent('#mark'), /tap the picture/);
    const picture = await page.$eval('#screen', (element) => {
      const r = element.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.touchscreen.tap(picture.x, picture.y);
    await page.waitForFunction(() => vorthPage.marked === 0);
    await untilVirtual(page, back + 0.5);
    await context.close();
  });
});
