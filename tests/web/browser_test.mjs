// browser_test.mjs: the web host's page driven in headless Chromium: the key script's snapshots against
// the headless host's, pixel for pixel; the page's keyboard (key words, typematic repeat, the browser's
// own keys); a hidden tab; the storage kept over a reload and its reset.
// Usage: node browser_test.mjs PAGE_URL SCRIPT_DIR HEADLESS_SNAPSHOT_DIR FAILURE_DIR
// The page's site serves the key scripts of SCRIPT_DIR beside it; the headless host has played them.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { comparePictures, launchArgs, readRgb } from './support.mjs';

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

async function openPage(query = '') {
  await page.goto(pageUrl + query);
  await page.waitForFunction(() => window.vorthPage && vorthPage.status === 'ready', null, { timeout: 30000 });
}

async function startSession() {
  await page.click('#overlay');
  await page.waitForFunction(() => vorthPage.status === 'running' && vorthPage.presents > 0);
}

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

describe('the web host in a browser', () => {
  before(async () => {
    browser = await chromium.launch({ executablePath: process.env.CHROMIUM, args: launchArgs });
    page = await browser.newPage({ viewport: { width: 800, height: 500 } });
    page.on('pageerror', (error) => console.error('page error:', error.message));
  });
  after(async () => { await browser?.close(); });

  it('plays the key script to the same pictures as the headless host', async () => {
    await openPage('?keys=menu_to_training.keys');
    assert.equal(await page.evaluate(() => vorthPage.presents), 0, 'nothing runs before the start click');
    await startSession();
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
    const presents = () => page.evaluate(() => vorthPage.presents);
    const setHidden = (hidden) => page.evaluate((on) => {
      if (on) {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      } else {
        delete document.hidden;
        delete document.visibilityState;
      }
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    let before = await presents();
    await page.waitForTimeout(1000);
    assert.ok((await presents()) - before >= 4, 'the menu blinks in view');
    await setHidden(true);
    await page.waitForTimeout(300);  // a sleep begun before may still end once
    before = await presents();
    await page.waitForTimeout(1500);
    assert.equal((await presents()) - before, 0, 'no frame while hidden');
    await setHidden(false);
    before = await presents();
    await page.waitForTimeout(1000);
    assert.ok((await presents()) - before >= 4, 'the menu blinks again when shown');
  });

  it('keeps a passed training mission over a reload, and forgets it on reset', async () => {
    // The qualification file appears in the game directory during a session, as a passed mission writes
    // it; the script then quits from the menu. The host writes the storage back after every run.
    await openPage('?keys=quit.keys');
    await startSession();
    await page.evaluate(() => Module.FS.writeFile('/vorth/RUZ.001', ''));
    await page.waitForFunction(() => vorthPage.sessionStatus !== null, null, { timeout: 40000 });
    assert.equal(await page.evaluate(() => vorthPage.sessionStatus), 0, 'the session ended normally');
    assert.match(await page.textContent('#overlay'), /Click to play again/);

    // After the reload the menu lets the pilot on to the main mission, as the headless host's does with the
    // file (without it, the entry does nothing).
    await openPage('?keys=qualified.keys');
    const files = async () => page.evaluate(() => Module.FS.readdir('/vorth'));
    assert.ok((await files()).includes('RUZ.001'), 'the qualification file is back after the reload');
    await startSession();
    assert.deepEqual(await playAndCompare('qualified.keys'), [], `snapshots differ (both kept in ${failureDir})`);
    assert.equal(readRgb(path.join(headlessDir, 'main_mission_notice.png')).width, 640,
                 'the main mission\'s notice is on the text screen');

    page.once('dialog', (dialog) => dialog.accept());
    await Promise.all([page.waitForNavigation(), page.click('#reset')]);
    await page.waitForFunction(() => window.vorthPage && vorthPage.status === 'ready', null, { timeout: 30000 });
    const after = await files();
    assert.ok(!after.includes('RUZ.001'), 'reset forgot the qualification');
    assert.ok(after.length > 2, 'the data files are there again');
  });
});
