// browser_test.mjs: the web host's page driven in headless Chromium: the key script's snapshots against
// the headless host's, pixel for pixel; the page's keyboard (key words, typematic repeat, the browser's
// own keys); a hidden tab; the CRT look (the window's picture of the same display, pixel for pixel;
// scanlines, brightness, what the screen shows, switching back); the storage kept over a reload and its
// reset; a browser without IndexedDB.
// Usage: node browser_test.mjs PAGE_URL SCRIPT_DIR HEADLESS_SNAPSHOT_DIR FAILURE_DIR
// The page's site serves the key scripts of SCRIPT_DIR beside it; the headless host has played them.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import pngjs from 'pngjs';
import { comparePictures, compareWithNativeCrt, engine, launchBrowser, needs, newDesktopPage, nextFrames, openPage,
         pageReady, readRgb, setHidden, startSession, stats, untilHiddenAsleep, untilMoment, untilPresents,
         writeRgba } from './support.mjs';

const { PNG } = pngjs;

const [pageUrl, scriptDir, headlessDir, failureDir] = process.argv.slice(2);

// The snapshots a key script takes, with their virtual times.
function scriptSnapshots(text) {
  const snaps = [];
  let at = 0;
  for (const raw of text.split('\n')) {
    const line = raw.replace(/(^|\s)#.*$/, '').trim();
    if (!line || line.startsWith('clock ')) continue;
    const [time, action, argument] = line.split(/\s+/);
    at = time.startsWith('+') ? at + Number(time.slice(1)) : Number(time);
    if (action === 'snap') snaps.push({ name: argument, at });
  }
  return snaps;
}

let browser;
let page;


// Plays a key script in a new session of the page (loaded with it) and compares each of its snapshots
// with the headless host's; returns the differences (both pictures of each kept in failureDir).
async function playAndCompare(scriptName) {
  const snaps = scriptSnapshots(fs.readFileSync(path.join(scriptDir, scriptName), 'utf8'));
  assert.ok(snaps.length > 0, `${scriptName} takes snapshots`);
  const last = snaps[snaps.length - 1];
  await page.waitForFunction((name) => name in vorthPage.snaps, last.name, { timeout: (last.at + 30) * 1000 });
  const shots = [];
  for (const snap of snaps) {
    const shot = await page.evaluate((name) => {
      const s = vorthPage.snaps[name];
      return s && { width: s.width, height: s.height, data: Array.from(s.data) };
    }, snap.name);
    assert.ok(shot, `the page took ${snap.name}`);
    shots.push({ name: snap.name, at: snap.at, ...shot });
  }
  return comparePictures(shots, headlessDir, failureDir, 'keys');
}

// The mean brightness of a snapshot's columns [left, right) and rows [top, bottom).
function meanOf(shot, left, top, right, bottom) {
  let sum = 0;
  for (let y = top; y < bottom; ++y)
    for (let x = left; x < right; ++x) {
      const i = (y * shot.width + x) * 4;
      sum += shot.data[i] + shot.data[i + 1] + shot.data[i + 2];
    }
  return sum / 3 / ((right - left) * (bottom - top));
}

// A snapshot of the page's sharp canvas or of its CRT picture taken now, or one the page took, as arrays.
async function grab(crt) {
  await page.evaluate((look) => (look ? vorthPage.crtSnapshot('look') : vorthPage.snapshot('look')), crt);
  return taken('look');
}
async function taken(name) {
  return page.evaluate((n) => {
    const s = vorthPage.snaps[n];
    return { width: s.width, height: s.height, data: Array.from(s.data) };
  }, name);
}

// The rows through the middle of display lines 20..189 of a CRT picture `rows` high, and the rows over
// the gaps between them: their mean brightness over the width, summed.
function scanlineContrast(shot) {
  const perLine = shot.height / 200;
  let middle = 0, gap = 0;
  for (let line = 20; line < 190; ++line) {
    const m = Math.floor((line + 0.5) * perLine), g = Math.floor((line + 1) * perLine);
    middle += meanOf(shot, 20, m, shot.width - 20, m + 1);
    gap += meanOf(shot, 20, g, shot.width - 20, g + 1);
  }
  return gap / middle;
}

describe('the web host in a browser', () => {
  before(async () => {
    browser = await launchBrowser();
    page = await newDesktopPage(browser);
  });
  after(async () => { await browser?.close(); });

  it('plays the key script to the same pictures as the headless host', async () => {
    await openPage(page, pageUrl + '?keys=menu_to_training.keys');
    assert.equal((await stats(page)).presents, 0, 'nothing runs before the start click');
    await startSession(page);
    assert.deepEqual(await playAndCompare('menu_to_training.keys'), [],
                     `snapshots differ (both kept in ${failureDir})`);
  });

  it('gives the program key words from the page keyboard, repeats them, and keeps the browser keys', async () => {
    await page.evaluate(() => { vorthPage.keysTyped.length = 0; });
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Shift+KeyA');
    await page.keyboard.press('F12');  // the browser's
    await page.waitForFunction(() => vorthPage.keysTyped.length >= 2);
    assert.deepEqual(await page.evaluate(() => vorthPage.keysTyped), [0x5000, 0x1e41]);

    // A German keyboard's key marked Y (at the US Z's place) is Y, and the one marked Z is Z.
    await page.evaluate(() => { vorthPage.keysTyped.length = 0; });
    await page.evaluate(() => {
      for (const [code, key] of [['KeyZ', 'y'], ['KeyY', 'z']])
        for (const type of ['keydown', 'keyup']) dispatchEvent(new KeyboardEvent(type, { code, key }));
    });
    await page.waitForFunction(() => vorthPage.keysTyped.length >= 2);
    assert.deepEqual(await page.evaluate(() => vorthPage.keysTyped), [0x1579, 0x2c7a]);

    // Held down: the first repeat after half a second, then 15 a second, by the page's own timers (which
    // never run early, however busy the machine): six words take at least 0.5 + 4 / 15 s.
    await page.evaluate(() => { vorthPage.keysTyped.length = 0; });
    const held = Date.now();
    await page.keyboard.down('KeyX');
    await page.waitForFunction(() => vorthPage.keysTyped.length >= 6);
    const heldMs = Date.now() - held;
    await page.keyboard.up('KeyX');
    const typed = await page.evaluate(() => vorthPage.keysTyped);
    assert.ok(typed.every((word) => word === 0x2d78), `only x was typed: ${typed}`);
    assert.ok(heldMs >= 500 + 4000 / 15 - 20, `x typed 6 times in ${heldMs} ms`);
  });

  it('stops while the tab is hidden and goes on when it is shown again', async () => {
    // The menu blinks: frames come many times a second while the tab is in view.
    const presents = async () => (await stats(page)).presents;
    const counts = async () => { const { presents: p, sleeps } = await stats(page); return [p, sleeps]; };
    const [presents0, sleeps0] = await counts();
    await untilPresents(page, presents0, 8);  // the menu blinks in view
    // One sleep for each change of the bar, shown whole: the keys above, which woke sleeps early, left
    // no timer behind to cut later ones short.
    const [presents1, sleeps1] = await counts();
    // (Firefox's timers may end a sleep a moment early, which the host then sleeps out: a few more.)
    assert.ok(sleeps1 - sleeps0 <= 1.5 * (presents1 - presents0) + 2,
              `${sleeps1 - sleeps0} sleeps for ${presents1 - presents0} pictures`);
    // Hidden: once a sleep begun before has ended, the host sleeps with no timer (only the page's events
    // wake it), and shows nothing.
    await setHidden(page, true);
    await untilHiddenAsleep(page);
    const before = await presents();
    assert.ok((await stats(page)).hiddenAsleep, 'still asleep');
    assert.equal((await presents()) - before, 0, 'no frame while hidden');
    await setHidden(page, false);
    await untilPresents(page, await presents(), 4);  // the menu blinks again when shown
  });

  it('shows the CRT look with F10 or its button: the window\'s picture, scanlines, the brightness kept, sharp again', async (t) => {
    if (engine.name === 'webkit') {
      // WebKitGTK 2.50 under Xvfb cannot be made to run it: its compositor thread traps in it (the page's
      // CRT canvas, drawn by the worker, shown again after a hidden tab and hidden for the sharp look), or,
      // with the DMA-BUF renderer off, its WebDriver's screenshot never comes.
      console.log(`# webkit: skipped "${t.name}": WebKitGTK's compositor crashes in it, or its screenshot never comes`);
      t.skip('webkit: its compositor crashes in it, or its screenshot never comes');
      return;
    }
    // The session is in the menu, whose highlight bar blinks. A picture of 960 x 720: the page's own
    // buttons in the margins beside it.
    await page.setViewportSize({ width: 1200, height: 720 });
    assert.equal(await page.evaluate(() => vorthPage.look()), 'sharp', 'sharp is the default');
    await page.evaluate(() => { vorthPage.keysTyped.length = 0; });
    await page.keyboard.press('F10');
    assert.equal(await page.evaluate(() => vorthPage.look()), 'crt');
    await page.waitForFunction(() => !document.getElementById('crt').hidden);  // shown once the worker drew it
    assert.ok(await page.isHidden('#screen') && await page.isVisible('#crt'));
    // The canvas at the screen's own pixels, the look of the display alone once nothing glows: the picture
    // the window's code draws of the same display at that size, pixel for pixel. Over the blink: the bar
    // lit and dark, and the frames that show it half drawn.
    const seen = new Set();
    for (let tries = 0; tries < 400 && seen.size < 3; ++tries) {
      // The state of the blink: the sum of the sharp picture's bytes.
      const key = await page.evaluate(async () => {
        if (!await vorthPage.crtSnapshot('crt')) return null;
        return vorthPage.snaps.crt_sharp.data.reduce((sum, value) => sum + value, 0);
      });
      if (key === null || seen.has(key)) continue;
      seen.add(key);
      const crt = await taken('crt'), sharp = await taken('crt_sharp');
      assert.equal(crt.width, 960);
      assert.equal(crt.height, 720);
      const name = `crt-menu-${seen.size}`;
      writeRgba(path.join(failureDir, '..', 'crt-look', `page-${name}.png`), crt.width, crt.height, crt.data);
      assert.equal(compareWithNativeCrt(crt, sharp, path.join(failureDir, '..'), failureDir, name), 0,
                   `the page's CRT picture is the window's (both kept in ${failureDir})`);
      // Darker rows between the lines, about the brightness of the sharp picture.
      const contrast = scanlineContrast(crt);
      assert.ok(contrast < 0.92, `the gaps between lines are darker (${contrast.toFixed(3)} of the middles)`);
      const ratio = meanOf(crt, 0, 0, 960, 720) / meanOf(sharp, 0, 0, sharp.width, sharp.height);
      assert.ok(Math.abs(ratio - 1) < 0.05, `the CRT picture is ${ratio.toFixed(3)} as bright as the sharp one`);
    }
    assert.ok(seen.size >= 2, `still CRT pictures of ${seen.size} states of the blink`);
    assert.equal((await page.evaluate(() => vorthPage.keysTyped)).length, 0, 'F10 gave the program nothing');

    // What the browser shows, with the program stopped (as in a hidden tab), is the canvas as it is: one
    // layer at the screen's pixels.
    await setHidden(page, true);
    await untilHiddenAsleep(page);  // a sleep begun before may still end once
    await page.evaluate(() => vorthPage.crtSnapshot('held'));
    await nextFrames(page);
    const at = await page.$eval('#crt', (element) => element.getBoundingClientRect());
    const shown = PNG.sync.read(await page.screenshot({ clip: { x: at.left, y: at.top, width: 960, height: 720 } }));
    await setHidden(page, false);
    const held = await taken('held');
    let differing = 0;
    for (let i = 0; i < shown.data.length; i += 4)
      if ([0, 1, 2].some((c) => shown.data[i + c] !== held.data[i + c])) ++differing;
    if (engine.name === 'webkit') {
      // WebKitGTK's WebDriver takes its picture of the page without the canvas a worker draws.
      console.log(`# webkit: skipped the CRT canvas as the screen shows it: its WebDriver's screenshot leaves out a worker's canvas (${differing} pixels differ)`);
    } else {
      assert.equal(differing, 0, 'the screen shows the CRT canvas as it is');
    }

    // F10 again (or the button): the sharp canvas, which the CRT look never touched.
    await page.click('#look', { force: true });
    assert.equal(await page.evaluate(() => vorthPage.look()), 'sharp');
    assert.ok(await page.isVisible('#screen') && await page.isHidden('#crt'));
    await page.keyboard.press('F10');
    assert.equal(await page.evaluate(() => vorthPage.look()), 'crt');
    // Remembered over a reload.
    await openPage(page, pageUrl);
    assert.equal(await page.evaluate(() => vorthPage.look()), 'crt', 'the look is remembered');
    await page.keyboard.press('F10');
    assert.equal(await page.evaluate(() => vorthPage.look()), 'sharp');
    await page.setViewportSize({ width: 800, height: 500 });
  });

  it('keeps a passed training mission over a reload, and forgets it on reset', async () => {
    // The qualification file appears in the game directory during a session, as a passed mission writes
    // it; the script then quits from the menu. The host writes the storage back after every run.
    await openPage(page, pageUrl + '?keys=quit.keys');
    await startSession(page);
    await page.evaluate(() => vorthPage.fs('writeFile', '/vorth/RUZ.001', ''));
    await page.waitForFunction(() => vorthPage.sessionStatus !== null, null, { timeout: 40000 });
    assert.equal(await page.evaluate(() => vorthPage.sessionStatus), 0, 'the session ended normally');
    assert.match(await page.textContent('#overlay'), /Click to play again/);

    // After the reload the menu lets the pilot on to the main mission, as the headless host's does with the
    // file (without it, the entry does nothing).
    await openPage(page, pageUrl + '?keys=qualified.keys');
    const files = async () => page.evaluate(() => vorthPage.fs('readdir', '/vorth'));
    assert.ok((await files()).includes('RUZ.001'), 'the qualification file is back after the reload');
    await startSession(page);
    assert.deepEqual(await playAndCompare('qualified.keys'), [], `snapshots differ (both kept in ${failureDir})`);
    assert.equal(readRgb(path.join(headlessDir, 'main_mission_notice.png')).width, 640,
                 'the main mission\'s notice is on the text screen');

    page.once('dialog', (dialog) => dialog.accept());
    await Promise.all([page.waitForNavigation(), page.click('#reset')]);
    await pageReady(page);
    const after = await files();
    assert.ok(!after.includes('RUZ.001'), 'reset forgot the qualification');
    assert.ok(after.length > 2, 'the data files are there again');
  });

  it('plays without IndexedDB, saying that progress will not be kept', async (t) => {
    if (!needs('route', t, 'WebDriver cannot answer in place of the server')) return;
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    // Neither the page nor its worker has one.
    await context.addInitScript(() => { delete window.indexedDB; });
    await context.route('**/vorth-worker.js', async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, body: "Object.defineProperty(self, 'indexedDB', { value: undefined });\n" + await response.text() });
    });
    const bare = await context.newPage();
    const errors = [];
    bare.on('pageerror', (error) => errors.push(error.message));
    try {
      await openPage(bare, pageUrl + '?keys=quit.keys');
      assert.equal(await bare.evaluate(() => typeof indexedDB), 'undefined', 'the page has no IndexedDB');
      assert.match(await bare.textContent('#note'), /progress will not be kept/);
      await bare.click('#overlay');
      await bare.waitForFunction(() => vorthPage.sessionStatus !== null, null, { timeout: 40000 });
      assert.equal(await bare.evaluate(() => vorthPage.sessionStatus), 0, 'the session played to its end');
      assert.ok((await bare.evaluate(() => vorthPage.fs('readdir', '/vorth'))).length > 2, 'the data files are in memory');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
