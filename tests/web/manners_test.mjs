// manners_test.mjs: the page's manners in the headless browsers: the browser keeps its own keys (reload, zoom,
// find, copy, back and forward...) and the page takes only those the game reads; the page's buttons are
// seen at rest, brighter under the pointer and reachable with Shift+Tab; every touch target is a thumb's size
// and apart from the others on every phone from 568 x 320 up and on tablets, a landscape tablet's picture
// takes at least half of its screen; and where the sound cannot start the page says so. Snapshots of the
// page at phone, tablet and desktop sizes are written to SNAPSHOT_DIR to be looked at.
// Usage: node manners_test.mjs PAGE_URL SNAPSHOT_DIR
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { engine, launchBrowser, layoutFaults, layoutRects, needs, newDesktopPage, openPage, resize, startSession } from './support.mjs';

const [pageUrl, snapshotDir] = process.argv.slice(2);
let browser;

// Each key as a synthetic event on the page: whether the page took it (prevented its default), or null
// where the engine cannot make such an event (AltGr).
function pressKeys(page, keys) {
  return page.evaluate((list) => list.map(([code, key, modifiers]) => {
    const init = { code, key, bubbles: true, cancelable: true, ...modifiers };
    const down = new KeyboardEvent('keydown', init), up = new KeyboardEvent('keyup', init);
    if (modifiers.modifierAltGraph && !down.getModifierState('AltGraph')) return null;
    document.body.dispatchEvent(down);
    document.body.dispatchEvent(up);
    return [down.defaultPrevented, up.defaultPrevented];
  }), keys);
}

// The least separation of two rectangles (negative: they overlap).
const separation = (a, b) => Math.max(a.left - b.right, b.left - a.right, a.top - b.bottom, b.top - a.bottom);

async function snapshot(page, name) {
  fs.mkdirSync(snapshotDir, { recursive: true });
  fs.writeFileSync(path.join(snapshotDir, name), await page.screenshot());
}

describe("the page's manners", () => {
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  it('takes only the keys the game reads: the browser keeps its own', async () => {
    const page = await newDesktopPage(browser);
    await openPage(page, pageUrl);
    await startSession(page);
    const ctrl = { ctrlKey: true }, alt = { altKey: true };
    // [code, key, modifiers, taken by the page]
    const cases = [
      ['ArrowDown', 'ArrowDown', {}, true], ['KeyA', 'a', {}, true], ['KeyP', 'P', { shiftKey: true }, true],
      ['Space', ' ', {}, true], ['Escape', 'Escape', {}, true], ['Digit8', '8', {}, true], ['Enter', 'Enter', {}, true],
      // The host's slow motion and fast-forward.
      ['F9', 'F9', {}, true], ['Tab', 'Tab', {}, true],
      ['ControlLeft', 'Control', ctrl, true], ['ShiftLeft', 'Shift', { shiftKey: true }, true],
      // Ctrl+E is a key of the game's (Ctrl-E).
      ['KeyE', 'e', ctrl, true],
      ['F5', 'F5', {}, false], ['KeyR', 'r', ctrl, false], ['KeyR', 'R', { ctrlKey: true, shiftKey: true }, false],
      ['KeyL', 'l', ctrl, false], ['KeyF', 'f', ctrl, false], ['Equal', '=', ctrl, false], ['Minus', '-', ctrl, false],
      ['Digit0', '0', ctrl, false], ['ArrowLeft', 'ArrowLeft', alt, false], ['ArrowRight', 'ArrowRight', alt, false],
      ['KeyP', 'p', ctrl, false], ['KeyS', 's', ctrl, false], ['KeyC', 'c', ctrl, false], ['KeyV', 'v', ctrl, false],
      ['KeyD', 'd', alt, false], ['KeyA', 'a', { metaKey: true }, false], ['KeyQ', '@', { modifierAltGraph: true }, false],
      ['KeyE', 'E', { ctrlKey: true, shiftKey: true }, false], ['Tab', 'Tab', { shiftKey: true }, false],
      ['Tab', 'Tab', ctrl, false], ['F1', 'F1', {}, false],
      ['F12', 'F12', {}, false], ['ContextMenu', 'ContextMenu', {}, false],
    ];
    const taken = await pressKeys(page, cases.map(([code, key, modifiers]) => [code, key, modifiers]));
    const wrong = cases.filter((entry, i) => taken[i] && (taken[i][0] !== entry[3] || taken[i][1] !== entry[3]))
      .map(([code, key, modifiers, want]) => `${JSON.stringify(modifiers)} ${code}: ${want ? 'not taken' : 'taken'}`);
    assert.deepEqual(wrong, []);

    // The game gets Ctrl-E; a key pressed for the game is let go for it even with Ctrl held by then.
    await page.evaluate(() => { vorthPage.keysTyped.length = 0; });
    const [[downTaken], [, upTaken]] = await page.evaluate(() => {
      const key = (type, init) => {
        const event = new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init });
        document.body.dispatchEvent(event);
        return [event.defaultPrevented, event.defaultPrevented];
      };
      const results = [];
      for (const [type, init] of [['keydown', { code: 'ControlLeft', key: 'Control', ctrlKey: true }],
                                  ['keydown', { code: 'KeyE', key: 'e', ctrlKey: true }],
                                  ['keyup', { code: 'KeyE', key: 'e', ctrlKey: true }],
                                  ['keyup', { code: 'ControlLeft', key: 'Control' }],
                                  ['keydown', { code: 'KeyX', key: 'x' }],
                                  ['keyup', { code: 'KeyX', key: 'x', ctrlKey: true }]]) results.push(key(type, init));
      return [results[4], results[5]];
    });
    assert.ok(downTaken && upTaken, 'x pressed and let go for the game');
    await page.waitForFunction(() => vorthPage.keysTyped.includes(0x1205) && vorthPage.keysTyped.includes(0x2d78));
    await page.close();
  });

  it("shows the page's buttons at rest, and reaches them with Shift+Tab", async () => {
    const page = await newDesktopPage(browser);
    await openPage(page, pageUrl);
    await startSession(page);
    const opacity = () => page.$eval('#bar', (bar) => Number(getComputedStyle(bar).opacity));
    const atRest = await opacity();
    assert.ok(atRest >= 0.3 && atRest < 1, `seen, subdued, at rest: ${atRest}`);
    await snapshot(page, 'desktop-800x500.png');

    // Shift+Tab goes to the buttons from the last, which then show; Enter presses the one in focus and the
    // game gets no Enter.
    await page.evaluate(() => { vorthPage.keysTyped.length = 0; });
    const focused = () => page.evaluate(() => document.activeElement.id);
    for (let i = 0; i < 8 && (await focused()) !== 'sound'; ++i) await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'sound');
    // Bright with the keyboard's focus (a browser window that has no focus of its own matches no :focus-within).
    if (await page.evaluate(() => document.hasFocus()))
      await page.waitForFunction(() => Number(getComputedStyle(document.getElementById('bar')).opacity) === 1);
    else console.log(`# ${engine.name}: the window has no focus: the buttons' brightness in focus is not looked at`);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('sound').textContent === 'Sound: off');
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => vorthPage.keysTyped.length > 0);
    assert.deepEqual(await page.evaluate(() => vorthPage.keysTyped), [0x1e61], 'only a, after the button');
    await page.close();
  });

  it("brightens the page's buttons under the pointer", async (t) => {
    if (!needs('cdp', t, 'it moves the mouse pointer as Playwright does')) return;
    const page = await newDesktopPage(browser);
    await openPage(page, pageUrl);
    const atRest = await page.$eval('#bar', (bar) => Number(getComputedStyle(bar).opacity));
    await page.hover('#sound');
    await page.waitForFunction(() => Number(getComputedStyle(document.getElementById('bar')).opacity) === 1);
    await page.mouse.move(400, 200);
    await page.waitForFunction((low) => Number(getComputedStyle(document.getElementById('bar')).opacity) <= low, atRest);
    await page.close();
  });

  it('gives every touch target a thumb, apart from the others, on phones and tablets', async (t) => {
    if (!needs('touch', t, 'it lays out a touch screen')) return;
    const context = await browser.newContext({ viewport: { width: 568, height: 320 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    await openPage(page, pageUrl);
    await page.touchscreen.tap(284, 160);
    await page.waitForFunction(async () => vorthPage.status === 'running' && (await vorthPage.stats()).presents > 0);
    const phones = [[568, 320], [640, 360], [667, 375], [736, 414], [780, 360], [844, 390], [915, 412], [932, 430]];
    const tablets = [[1024, 768], [1180, 820], [1366, 1024]];
    const shapes = [...phones, ...phones.map(([w, h]) => [h, w]), ...tablets, ...tablets.map(([w, h]) => [h, w])];
    const faults = [];
    for (const [width, height] of shapes) {
      const viewport = { width, height }, at = `${width} x ${height}`;
      await resize(page, viewport);
      for (const mark of [0, 2]) {
        await page.evaluate((what) => vorthPage.mark(what), mark);
        const rects = await layoutRects(page);
        for (const fault of layoutFaults(rects, viewport)) faults.push(`${at}: ${fault}`);
        const targets = rects.controls.filter((control) => !['note', 'mark'].includes(control.name));
        // The pad, Fire, the small keys and the page's four buttons.
        if (targets.length < 14) faults.push(`${at}: ${targets.length} targets`);
        for (const target of targets) {
          const w = target.right - target.left, h = target.bottom - target.top;
          if (w < 44 - 0.01 || h < 44 - 0.01) faults.push(`${at}: ${target.name} is ${w} x ${h}`);
          for (const other of targets)
            if (other !== target && separation(target, other) < 8 - 0.01)
              faults.push(`${at}: ${target.name} is ${separation(target, other)} from ${other.name}`);
        }
        const { picture } = rects;
        const share = (picture.right - picture.left) * (picture.bottom - picture.top) / (width * height);
        const tablet = tablets.some(([w, h]) => w === width && h === height);
        if (tablet && share < 0.5) faults.push(`${at}: the picture takes ${(share * 100).toFixed(0)} % of the screen`);
      }
      await page.evaluate(() => vorthPage.mark(0));
      if ([[568, 320], [844, 390], [390, 844], [1024, 768], [1180, 820], [768, 1024]].some(([w, h]) => w === width && h === height))
        await snapshot(page, `touch-${width}x${height}.png`);
    }
    assert.deepEqual(faults, []);
    await context.close();
  });

  it('says so where the sound cannot start', async (t) => {
    if (!needs('initScripts', t, 'its audio context that never runs is put in place before the page\'s script')) return;
    // An audio context that never runs, as in a browser without an audio device.
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    await context.addInitScript(() => {
      const Real = window.AudioContext;
      window.AudioContext = class extends Real {
        get state() { return 'suspended'; }
        resume() { return new Promise(() => {}); }
      };
    });
    const page = await context.newPage();
    await openPage(page, pageUrl);
    await startSession(page);
    await page.waitForFunction(() => /sound cannot start/i.test(document.getElementById('note').textContent), null,
                               { timeout: 15000 });
    await context.close();
  });
});
