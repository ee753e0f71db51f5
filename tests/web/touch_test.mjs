// touch_test.mjs: the page on a phone's touch screen in headless Chromium: the touch controls shown for
// touch and not for a mouse, in the margins and never over the picture in landscape and portrait; the
// menu, the speed question, the pad's eight sectors, a slide, fire while steering and the abandon played by
// touch alone, and the session's keys replayed in the headless host to the same pictures.
// Usage: node touch_test.mjs PAGE_URL NATIVE_BUILD_DIR WORK_DIR FAILURE_DIR
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { comparePictures, engine, Fingers, launchBrowser, layoutFaults, layoutRects, needs, nextFrames, openPage, playFor,
         untilMoment } from './support.mjs';

const [pageUrl, nativeDir, workDir, failureDir] = process.argv.slice(2);
const landscape = { width: 844, height: 390 };
const portrait = { width: 390, height: 844 };
let browser;

async function openPhone(viewport, options = {}) {
  const context = await browser.newContext({ viewport, hasTouch: true, isMobile: true, ...options });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await openPage(page, pageUrl);
  return { context, page, fingers: await Fingers.open(page) };
}

const rect = (page, selector) => page.$eval(selector, (element) => {
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
});
const touchShown = (page) => page.$eval('#touch', (element) => !element.hidden);
const centre = (r) => ({ x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 });
// A point of the pad's sector (0 right, counter-clockwise by 45 degrees), at `reach` of its radius.
function padPoint(pad, sector, reach = 0.6) {
  const angle = sector * Math.PI / 4, radius = pad.width / 2, c = centre(pad);
  return { x: c.x + reach * radius * Math.cos(angle), y: c.y - reach * radius * Math.sin(angle) };
}
const button = (page, code) => rect(page, `#touch [data-code="${code}"]`);

describe('the page on a touch screen', () => {
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  it('shows no touch controls for a mouse', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    const page = await context.newPage();
    await openPage(page, pageUrl);
    await page.click('#overlay');
    await page.waitForFunction(async () => (await vorthPage.stats()).presents > 0);
    assert.equal(await touchShown(page), false);
    const picture = await rect(page, '#screen');
    // At 4:3, in the middle, as high as the page but for the band of the page's own buttons below it.
    assert.ok(Math.abs(picture.width * 3 / 4 - picture.height) < 1 && picture.height >= 450 && picture.bottom < 500 &&
              Math.abs(picture.left + picture.width / 2 - 400) < 1, `the picture fills the page at 4:3: ${JSON.stringify(picture)}`);
    await context.close();
  });

  for (const [name, viewport] of [['landscape', landscape], ['portrait', portrait], ['a 4:3 tablet', { width: 1024, height: 768 }]]) {
    it(`lays the controls out in the margins in ${name}, never over the picture`, async (t) => {
    if (!needs('touch', t, 'its WebDriver has no touch screen')) return;
      const { context, page } = await openPhone(viewport);
      assert.ok(await touchShown(page), 'the controls are shown on a touch screen');
      const rects = await layoutRects(page), { picture, controls } = rects;
      assert.ok(controls.length >= 12, `the pad, Fire, seven keys and the page's buttons: ${controls.map((c) => c.name)}`);
      const width = picture.right - picture.left, height = picture.bottom - picture.top;
      assert.ok(Math.abs(width * 3 / 4 - height) < 1, `the picture is 4:3: ${width} x ${height}`);
      assert.ok(width >= viewport.width * 0.5, `the picture keeps most of the screen: ${width} of ${viewport.width}`);
      assert.deepEqual(layoutFaults(rects, viewport), []);
      const pad = await rect(page, '#pad'), fire = await rect(page, '#fire');
      if (viewport.width > viewport.height) {
        assert.ok(pad.right <= picture.left && fire.left >= picture.right, 'the pad on the left, Fire on the right');
      } else {
        assert.ok(pad.top >= picture.bottom && fire.top >= picture.bottom, 'the controls below the picture');
        assert.equal(picture.top, 0, 'the picture at the top');
      }
      assert.ok(pad.width >= 96 && fire.width > (await button(page, 'Enter')).width, 'the pad and Fire are large');
      await context.close();
    });
  }

  it('plays from a gamepad plugged in while the page is open, with the touch controls put away while it is used', async (t) => {
    if (!needs('touch', t, 'its WebDriver has no touch screen')) return;
    const context = await browser.newContext({ viewport: landscape, hasTouch: true, isMobile: true });
    // A scripted gamepad of the standard mapping in place of the browser's.
    await context.addInitScript(() => {
      window.testPads = [null, null, null, null];
      navigator.getGamepads = () => window.testPads;
      window.plugPad = () => {
        testPads[0] = { index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                        buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
        dispatchEvent(new Event('gamepadconnected'));
      };
      window.unplugPad = () => {
        const pad = testPads[0];
        testPads[0] = null;
        const event = new Event('gamepaddisconnected');
        event.gamepad = pad;
        dispatchEvent(event);
      };
    });
    const page = await context.newPage();
    await openPage(page, pageUrl);
    const controlKeys = () => page.evaluate(() => vorthPage.controlKeys.splice(0));
    // The page reads the gamepad once a display frame: a change, then frames enough to read it.
    const set = async (change, argument) => {
      await page.evaluate(change, argument);
      await nextFrames(page, 3);
    };
    const typedAtLeast = (count) => page.waitForFunction((n) => vorthPage.keysTyped.length >= n, count);
    const press = (index, pressed) => set(([i, p]) => { testPads[0].buttons[i].pressed = p; }, [index, pressed]);
    const stick = (x, y) => set(([sx, sy]) => { testPads[0].axes[0] = sx; testPads[0].axes[1] = sy; }, [x, y]);
    assert.ok(await touchShown(page), 'the touch controls at first');

    // Any button starts the session, as a key does; the press that started it is not the program's.
    await page.evaluate(() => plugPad());
    await press(13, true);
    await page.waitForFunction(async () => vorthPage.status === 'running' && (await vorthPage.stats()).presents > 0);
    assert.equal(await touchShown(page), false, 'the gamepad in use puts the touch controls away');
    await press(13, false);
    await page.evaluate(() => { vorthPage.keysTyped.length = 0; });
    assert.deepEqual(await controlKeys(), ['+ArrowDown', '-ArrowDown']);

    // The stick, with its diagonals; the buttons.
    await stick(-0.8, -0.8);
    await stick(-0.8, -0.45);  // still pushed up: the stick holds until it is well back
    await stick(-0.8, -0.3);
    await stick(0, 0);
    for (const index of [0, 1, 9, 8, 3, 2, 5, 7]) {
      await press(index, true);
      await press(index, false);
    }
    await typedAtLeast(10);
    assert.deepEqual(await controlKeys(), ['+Home', '-Home', '+ArrowLeft', '-ArrowLeft', '+Space', '-Space', '+Escape', '-Escape', '+Enter', '-Enter', '+KeyS', '-KeyS',
                                           '+KeyY', '-KeyY', '+KeyN', '-KeyN', '+KeyP', '-KeyP', '+KeyF', '-KeyF']);
    assert.deepEqual(await page.evaluate(() => vorthPage.keysTyped.splice(0)),
                     [0x4700, 0x4b00, 0x3920, 0x011b, 0x1c0d, 0x1f73, 0x1579, 0x316e, 0x1970, 0x2166]);

    // A held d-pad repeats as a held key does (while the program's keyboard buffer has room); pulled out,
    // the gamepad lets go of what it held.
    await press(15, true);
    await typedAtLeast(4);
    await page.evaluate(() => unplugPad());
    await nextFrames(page, 3);
    assert.deepEqual(await controlKeys(), ['+ArrowRight', '-ArrowRight']);
    const typed = await page.evaluate(() => vorthPage.keysTyped.splice(0));
    assert.ok(typed.length >= 4 && typed.every((word) => word === 0x4d00), `right, repeated: ${typed}`);

    // A touch brings the controls back.
    const fingers = await Fingers.open(page);
    await fingers.tap(centre(await rect(page, '#screen')));
    assert.ok(await touchShown(page), 'the touch controls are back');
    await context.close();
  });

  it('plays the menu, the speed question and the mission by touch, as the headless host replays its keys', async (t) => {
    if (!needs('touch', t, 'its WebDriver has no touch screen')) return;
    const { context, page, fingers } = await openPhone(landscape);
    const keysTyped = () => page.evaluate(() => vorthPage.keysTyped.splice(0));
    const controlKeys = () => page.evaluate(() => vorthPage.controlKeys.splice(0));
    const snap = async (name) => {
      await page.evaluate((n) => vorthPage.requestSnapshot(n), name);
      await page.waitForFunction((n) => n in vorthPage.snaps, name);
    };
    // The game played on for `seconds` of its virtual time; until the host has taken `count` key words.
    const play = (seconds) => playFor(page, seconds);
    const typedAtLeast = (count) => page.waitForFunction((n) => vorthPage.keysTyped.length >= n, count);
    const typedCount = (word, count) =>
      page.waitForFunction(([w, n]) => vorthPage.keysTyped.filter((typed) => typed === w).length >= n, [word, count]);
    assert.match(await page.textContent('#overlay'), /Tap to start/, 'a touch screen is asked for a tap');
    await fingers.tap(centre(await rect(page, '#screen')));  // the start
    await page.waitForFunction(async () => vorthPage.status === 'running' && (await vorthPage.stats()).presents > 0);
    const pad = await rect(page, '#pad');

    // The title, its introduction skipped with Fire, down the menu to the training mission.
    await untilMoment(page, 5);
    await fingers.tap(centre(await rect(page, '#fire')));
    await play(4.5);
    await snap('touch_menu.png');
    // The sound sleeps in a silent menu (a second after its last sound). Firefox's context, started by a
    // touch, now and then runs on through the menu: told, not failed (sound_test holds its sleep).
    const asleep = await page.waitForFunction(() => vorthPage.audioState() === 'suspended', null, { timeout: 15000 })
      .then(() => true, () => false);
    if (!asleep && engine.name === 'firefox')
      console.log(`# firefox: the sound did not sleep in the silent menu (${await page.evaluate(() => vorthPage.audioState())})`);
    else assert.ok(asleep, 'the sound sleeps in a silent menu');
    await fingers.tap(padPoint(pad, 6));
    await typedAtLeast(2);
    await fingers.tap(padPoint(pad, 6));
    await typedAtLeast(3);
    assert.deepEqual(await keysTyped(), [0x3920, 0x5000, 0x5000], 'Space and Down twice');
    await snap('touch_menu_training.png');
    await fingers.tap(centre(await button(page, 'Enter')));
    await play(1.2);
    await snap('touch_speed_question.png');
    await fingers.tap(centre(await button(page, 'KeyS')));
    await play(5);  // the opening's flashes, then the combat
    await snap('touch_mission.png');
    // The opening's beeps woke the sound.
    await page.waitForFunction(() => vorthPage.audioState() === 'running');
    await keysTyped();
    await controlKeys();

    // Each sector of the pad, one after another, held until the program has its key (held longer, on a
    // busy machine, it repeats as a held key does).
    const sectorWords = [0x4d00, 0x4900, 0x4800, 0x4700, 0x4b00, 0x4f00, 0x5000, 0x5100];
    for (let sector = 0; sector < 8; ++sector) {
      await fingers.down(1, padPoint(pad, sector));
      await typedCount(sectorWords[sector], 1);
      await fingers.up(1);
      await play(0.15);
      await snap(`touch_sector_${sector}.png`);
    }
    const once = (await keysTyped()).filter((word, i, all) => i === 0 || word !== all[i - 1]);
    assert.deepEqual(once, sectorWords, 'the arrows and the keypad diagonals, counter-clockwise');
    const pressed = (await controlKeys()).filter((k) => k.startsWith('+'));
    assert.deepEqual(pressed, ['+ArrowRight', '+PageUp', '+ArrowUp', '+Home', '+ArrowLeft', '+End', '+ArrowDown',
                               '+PageDown']);

    // The dead zone holds nothing; a thumb slid from left to up lets go of left on the way.
    // (The page takes each touch as it comes: once the driver has sent it, the page has handled it.)
    await fingers.down(1, padPoint(pad, 4, 0.1));
    assert.deepEqual(await controlKeys(), [], 'nothing in the dead zone');
    for (let step = 0; step <= 12; ++step) {
      const angle = Math.PI - step * Math.PI / 24, radius = pad.width * 0.3, c = centre(pad);
      await fingers.move(1, { x: c.x + radius * Math.cos(angle), y: c.y - radius * Math.sin(angle) });
    }
    const slide = await controlKeys();
    assert.equal(slide[0], '+ArrowLeft');
    assert.equal(slide[1], '-ArrowLeft', `left is let go first: ${slide}`);
    assert.equal(slide[slide.length - 1], '+ArrowUp', `up is held at the end: ${slide}`);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#pad .held')].length), 1);

    // The held direction repeats as a held key does; Fire with the other thumb while steering.
    await typedCount(0x4800, 5);  // up repeated while held
    await keysTyped();
    await fingers.down(2, centre(await rect(page, '#fire')));
    await typedCount(0x3920, 1);
    await fingers.up(2);
    assert.deepEqual(await controlKeys(), ['+Space', '-Space']);
    await play(0.6);
    await snap('touch_steer_and_fire.png');
    await fingers.up(1);
    assert.deepEqual(await controlKeys(), ['-ArrowUp'], 'lifting the thumb lets go');
    const typed = await keysTyped();
    assert.equal(typed.filter((word) => word === 0x3920).length, 1, `fired once while steering: ${typed}`);

    // Esc abandons: back at the menu.
    await play(0.3);
    await fingers.tap(centre(await button(page, 'Escape')));
    await play(4);
    await snap('touch_menu_again.png');

    // The same keys at the same virtual times in the headless host give the same pictures.
    const { record, snaps } = await page.evaluate(() => ({
      record: vorthPage.keyRecord,
      snaps: Object.entries(vorthPage.snaps).map(([name, s]) => ({ name, at: s.at, width: s.width, height: s.height,
                                                                   data: Array.from(s.data) })),
    }));
    const lines = record.trim().split('\n');
    const events = lines.slice(1).map((line) => ({ at: Number(line.split(' ')[0]), line }));
    for (const s of snaps) events.push({ at: s.at, line: `${s.at.toFixed(9)} snap ${s.name}` });
    events.sort((a, b) => a.at - b.at);
    const script = [lines[0], ...events.map((e) => e.line)].join('\n') + '\n';
    const game = path.join(workDir, 'touch-game'), out = path.join(workDir, 'touch-headless');
    fs.mkdirSync(out, { recursive: true });
    fs.cpSync(path.join(nativeDir, 'data'), game, { recursive: true });
    fs.writeFileSync(path.join(out, 'touch.keys'), script);
    const limit = Math.ceil(events[events.length - 1].at + 1);
    try {
      execFileSync(path.join(nativeDir, 'vorth'), ['--headless', '--batch', '--dir', game, '--keys', 'touch.keys',
                                                   '--limit', String(limit)], { cwd: out, stdio: 'ignore' });
    } catch (error) {
      assert.equal(error.status, 124, 'the headless replay ran to its limit');
    }
    const mismatches = comparePictures(snaps, out, failureDir, 'touch');
    assert.deepEqual(mismatches, [], `snapshots differ (both kept in ${failureDir}; the keys in ${out}/touch.keys)`);
    await context.close();
  });
});
