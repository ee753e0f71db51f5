// browser_test.mjs: the web host's page driven in headless Chromium: the key script's snapshots against
// the headless host's, pixel for pixel; the page's keyboard (key words, typematic repeat, the browser's
// own keys); a hidden tab; the CRT look (scanlines, brightness, the fade, switching back; through WebGL
// and through the compositor's layers, whose screen is checked against what the page works out); the CRT
// look's renderers in a worker, drawing on canvases handed to it as on the main thread; the storage kept
// over a reload and its reset; a browser without IndexedDB.
// Usage: node browser_test.mjs PAGE_URL SCRIPT_DIR HEADLESS_SNAPSHOT_DIR FAILURE_DIR
// The page's site serves the key scripts of SCRIPT_DIR beside it; the headless host has played them.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import pngjs from 'pngjs';
import { comparePictures, launchBrowser, newDesktopPage, openPage, pageReady, readRgb, setHidden,
         startSession, stats } from './support.mjs';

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
    // WebGL even where it is drawn in software, for the CRT look's test below.
    await openPage(page, pageUrl + '?keys=menu_to_training.keys&crt=webgl');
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

    // Held down: the first repeat after half a second, then 15 a second.
    await page.evaluate(() => { vorthPage.keysTyped.length = 0; });
    await page.keyboard.down('KeyX');
    await page.waitForTimeout(1200);
    await page.keyboard.up('KeyX');
    await page.waitForTimeout(100);
    const typed = await page.evaluate(() => vorthPage.keysTyped);
    assert.ok(typed.every((word) => word === 0x2d78), `only x was typed: ${typed}`);
    assert.ok(typed.length >= 6 && typed.length <= 14, `x typed ${typed.length} times in 1.2 s`);
  });

  it('stops while the tab is hidden and goes on when it is shown again', async () => {
    // The menu blinks: frames come many times a second while the tab is in view.
    const presents = async () => (await stats(page)).presents;
    const counts = async () => { const { presents: p, sleeps } = await stats(page); return [p, sleeps]; };
    let before = await presents();
    const [presents0, sleeps0] = await counts();
    await page.waitForTimeout(1000);
    assert.ok((await presents()) - before >= 4, 'the menu blinks in view');
    // One sleep for each change of the bar, shown whole: the keys above, which woke sleeps early, left
    // no timer behind to cut later ones short.
    const [presents1, sleeps1] = await counts();
    assert.ok(sleeps1 - sleeps0 <= presents1 - presents0 + 2,
              `${sleeps1 - sleeps0} sleeps for ${presents1 - presents0} pictures`);
    await setHidden(page, true);
    await page.waitForTimeout(300);  // a sleep begun before may still end once
    before = await presents();
    await page.waitForTimeout(1500);
    assert.equal((await presents()) - before, 0, 'no frame while hidden');
    await setHidden(page, false);
    before = await presents();
    await page.waitForTimeout(1000);
    assert.ok((await presents()) - before >= 4, 'the menu blinks again when shown');
  });

  it('shows the CRT look with F10 or its button: scanlines, the brightness kept, a fade, sharp again', async () => {
    // The session is in the menu, whose highlight bar blinks. A picture of 960 x 720: the page's own
    // buttons in the margins beside it.
    await page.setViewportSize({ width: 1200, height: 720 });
    assert.equal(await page.evaluate(() => vorthPage.look()), 'sharp', 'sharp is the default');
    await page.evaluate(() => { vorthPage.keysTyped.length = 0; });
    await page.keyboard.press('F10');
    assert.equal(await page.evaluate(() => vorthPage.look()), 'crt');
    assert.equal(await page.evaluate(() => vorthPage.crtKind()), 'webgl');
    assert.ok(await page.isHidden('#screen') && await page.isVisible('#crt'));
    // Its fade from here on in steps the test makes.
    await page.evaluate(() => vorthPage.crtManualClock());
    // The bar: where the sharp canvas changes; lit when the brighter of its two states.
    const box = await page.evaluate(async () => {
      // Drawn a few rows a frame: all that changes over a second and a half.
      const first = (await vorthPage.picture()).data;
      const found = { left: 320, top: 200, right: 0, bottom: 0 };
      for (let frame = 0; frame < 90; ++frame) {
        await new Promise((resolve) => requestAnimationFrame(resolve));
        const now = (await vorthPage.picture()).data;
        for (let i = 0; i < now.length; i += 4)
          if (now[i] !== first[i] || now[i + 1] !== first[i + 1]) {
            const x = (i / 4) % 320, y = Math.floor(i / 4 / 320);
            found.left = Math.min(found.left, x);
            found.top = Math.min(found.top, y);
            found.right = Math.max(found.right, x + 1);
            found.bottom = Math.max(found.bottom, y + 1);
          }
      }
      return found;
    });
    assert.ok(box && box.right - box.left > 40 && box.bottom - box.top > 8, `the bar blinks: ${JSON.stringify(box)}`);
    // In the game's worker, within one task (no picture of the program comes between): wait for the bar to
    // be lit (or dark), then step the fade and take the snapshots.
    const whenBar = (lit, steps) => page.evaluate((args) => vorthPage.crtAtChange(...args), [box, lit, steps]);
    // Both renderers in turn: WebGL, then the compositor's layers (the look without a graphics card).
    for (const kind of ['webgl', '2d']) {
      if (kind === '2d') {
        await page.evaluate(async () => { await vorthPage.crtLayers(); await vorthPage.crtManualClock(); });
        assert.equal(await page.evaluate(() => vorthPage.crtKind()), '2d');
        assert.ok(await page.isHidden('#crt') && await page.isVisible('#crt-layers'));
      }
      assert.ok(await whenBar(true, [[100, 'lit'], [0, 'sharp']]), `${kind}: the bar turned lit`);
      const lit = await taken('lit'), sharp = await taken('sharp');
      assert.equal(lit.width, 960);
      assert.equal(lit.height, 720);
      assert.equal((await page.evaluate(() => vorthPage.keysTyped)).length, 0, 'F10 gave the program nothing');
      // Darker rows between the lines, about the brightness of the sharp picture.
      const contrast = scanlineContrast(lit);
      assert.ok(contrast < 0.92, `${kind}: the gaps between lines are darker (${contrast.toFixed(3)} of the middles)`);
      const ratio = meanOf(lit, 0, 0, 960, 720) / meanOf(sharp, 0, 0, 320, 200);
      assert.ok(Math.abs(ratio - 1) < 0.07, `${kind}: the CRT picture is ${ratio.toFixed(3)} as bright as the sharp one`);

      // The bar goes dark: 4 ms later it still glows, 6 ms after that less (the layers' glow, in one step,
      // as much), and after 200 ms it is gone.
      // What fades is the bar's background: the pixels of its region that are dark once it is off (its
      // letters turn bright at once).
      const region = [box.left * 3 + 6, Math.ceil(box.top * 3.6) + 4, box.right * 3 - 6, Math.floor(box.bottom * 3.6) - 4];
      let background = null;
      const bar = (shot) => {
        let sum = 0, count = 0;
        for (let y = region[1]; y < region[3]; ++y)
          for (let x = region[0]; x < region[2]; ++x) {
            const i = (y * shot.width + x) * 4;
            if (!background[i]) continue;
            sum += shot.data[i] + shot.data[i + 1] + shot.data[i + 2];
            ++count;
          }
        return sum / 3 / count;
      };
      assert.ok(await whenBar(false, [[4, 'soon'], [6, 'later'], [200, 'gone'], ['fresh', 'dark']]), `${kind}: the bar went dark`);
      const soon = await taken('soon'), later = await taken('later'), gone = await taken('gone');
      const dark = await taken('dark');
      background = dark.data.map((value, i) => (i % 4 === 0 && dark.data[i] + dark.data[i + 1] + dark.data[i + 2] < 30 ? 1 : 0));
      const fades = kind === 'webgl' ? bar(soon) > bar(later) : bar(soon) >= bar(later);
      assert.ok(bar(lit) > bar(soon) && fades && bar(later) > bar(gone) + 10,
                `${kind}: the bar fades: ${[lit, soon, later, gone].map((shot) => bar(shot).toFixed(1))}`);
      assert.ok(Math.abs(bar(gone) - bar(dark)) < 1, `${kind}: and ends as the dark bar: ${bar(gone)} against ${bar(dark)}`);
    }

    // F10 again (or the button): the sharp canvas, which the CRT look never touched.
    await page.click('#look', { force: true });
    assert.equal(await page.evaluate(() => vorthPage.look()), 'sharp');
    assert.ok(await page.isVisible('#screen') && await page.isHidden('#crt') && await page.isHidden('#crt-layers'));
    await page.keyboard.press('F10');
    assert.equal(await page.evaluate(() => vorthPage.look()), 'crt');

    // Remembered over a reload; where WebGL is missing (or drawn in software) the compositor's layers draw it.
    await openPage(page, pageUrl + '?crt=2d');
    assert.equal(await page.evaluate(() => vorthPage.look()), 'crt', 'the look is remembered');
    assert.equal(await page.evaluate(() => vorthPage.crtKind()), '2d');
    await startSession(page);
    await page.waitForTimeout(1500);  // the title
    // What the browser shows of the title, with the program stopped (as in a hidden tab), is what the
    // page works out that its layers show, so the checks above hold for the screen itself.
    await page.evaluate(async () => {
      await vorthPage.crtManualClock();
      await vorthPage.crtAdvance(300);
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.waitForTimeout(300);
    await page.evaluate(() => Promise.all([vorthPage.snapshot('flat_sharp'), vorthPage.crtSnapshot('flat_model')]));
    const at = await page.$eval('#crt-layers', (element) => element.getBoundingClientRect());
    const shown = PNG.sync.read(await page.screenshot({ clip: { x: at.left, y: at.top, width: 960, height: 720 } }));
    await page.evaluate(() => {
      delete document.hidden;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const flat = { width: shown.width, height: shown.height, data: shown.data };
    const flatSharp = await taken('flat_sharp'), model = await taken('flat_model');
    let difference = 0;
    for (let i = 0; i < flat.data.length; i += 4)
      for (let c = 0; c < 3; ++c) difference += Math.abs(flat.data[i + c] - model.data[i + c]);
    difference /= 3 * 960 * 720;
    assert.ok(difference < 1, `2-D: the screen is as worked out (${difference.toFixed(2)} apart on average)`);
    assert.ok(scanlineContrast(flat) < 0.92, `2-D: the gaps are darker (${scanlineContrast(flat).toFixed(3)})`);
    const flatRatio = meanOf(flat, 0, 0, 960, 720) / meanOf(flatSharp, 0, 0, 320, 200);
    assert.ok(Math.abs(flatRatio - 1) < 0.1, `2-D: ${flatRatio.toFixed(3)} as bright as the sharp picture`);
    await page.keyboard.press('F10');
    assert.equal(await page.evaluate(() => vorthPage.look()), 'sharp');
    await page.setViewportSize({ width: 800, height: 500 });
  });

  it('draws the CRT look in a worker, on canvases handed to it, as on the main thread', async () => {
    // The same steps in both: a fresh picture, a change that darkens some lines (a glow), and for WebGL
    // frames at the refresh; then by the test's clock a fresh picture, the change, 4 ms of fade, read back.
    const drive = async (kind, first, second) => {
      const picture = (dimFrom, dimTo) => {
        const image = new ImageData(320, 200), d = image.data;
        for (let y = 0; y < 200; ++y)
          for (let x = 0; x < 320; ++x) {
            const i = (y * 320 + x) * 4, v = (((x >> 3) + (y >> 2)) % 4) * 0x55 >> (y >= dimFrom && y < dimTo ? 1 : 0);
            d.set([v, (x + y) % 3 ? v : 0, 255 - v, 255], i);
          }
        return image;
      };
      const plain = picture(0, 0), dimmed = picture(40, 120);
      let lines = null;
      const look = kind === 'webgl' ? vorthLook.webgl(first, true) : vorthLook.layers(first, second, (blob) => { lines = blob; });
      look.resize(960, 720);
      look.changed(plain, true);
      look.changed(dimmed, false, 40, 120);
      for (let waited = 0; waited < 2000 && ((kind === 'webgl' && !look.frames) || waited < 200); waited += 20)
        await new Promise((resolve) => setTimeout(resolve, 20));
      const frames = look.frames;
      look.manual();
      look.changed(plain, true);
      look.changed(dimmed, false, 40, 120);
      look.advance(4);
      const shot = look.read();
      return { kind: look.kind, frames, width: shot.width, height: shot.height, data: shot.data,
               lines: lines && new Uint8Array(await lines.arrayBuffer()) };
    };
    await openPage(page, pageUrl);
    for (const kind of ['2d', 'webgl']) {
      const result = await page.evaluate(async ([kind, source]) => {
        const drive = new Function('return ' + source)();
        const canvases = () => [document.createElement('canvas'), document.createElement('canvas')];
        const here = await drive(kind, ...canvases());
        const script = `importScripts(${JSON.stringify(new URL('vorth-look.js', location.href).href)});
          const drive = ${source};
          onmessage = async (event) => {
            try { postMessage(await drive(...event.data)); } catch (error) { postMessage({ error: String(error) }); }
          };`;
        const worker = new Worker(URL.createObjectURL(new Blob([script], { type: 'text/javascript' })));
        const handed = canvases().map((canvas) => canvas.transferControlToOffscreen());
        const there = await new Promise((resolve) => {
          worker.onmessage = (event) => resolve(event.data);
          worker.onerror = (event) => resolve({ error: event.message });
          worker.postMessage([kind, ...handed], handed);
        });
        worker.terminate();
        if (there.error) return { error: there.error };
        const differ = (a, b) => (!a || !b ? -1 : a.length !== b.length ? Infinity : a.filter((v, i) => v !== b[i]).length);
        let sum = 0;
        for (let i = 0; i < here.data.length; i += 4) sum += here.data[i] + here.data[i + 1] + here.data[i + 2];
        return { kinds: [here.kind, there.kind], sizes: [here.width, here.height, there.width, there.height],
                 frames: [here.frames, there.frames], mean: sum / 3 / (here.data.length / 4),
                 pixels: differ(here.data, there.data), lines: kind === '2d' ? differ(here.lines, there.lines) : 0 };
      }, [kind, drive.toString()]);
      assert.ok(!result.error, `${kind}: the worker drew it: ${result.error}`);
      assert.deepEqual(result.kinds, [kind, kind]);
      assert.deepEqual(result.sizes, [960, 720, 960, 720]);
      assert.ok(result.mean > 40, `${kind}: a picture was drawn (mean ${result.mean.toFixed(1)})`);
      assert.equal(result.pixels, 0, `${kind}: the worker's picture is the main thread's`);
      assert.equal(result.lines, 0, `${kind}: the worker's lines layer is the main thread's`);
      if (kind === 'webgl') assert.ok(result.frames.every((count) => count > 0), `frames at the refresh: ${result.frames}`);
    }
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

  it('plays without IndexedDB, saying that progress will not be kept', async () => {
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
