// support.mjs: what the browser tests share: the browser (engines.mjs: Chromium, Firefox or WebKit, as
// $VORTH_BROWSER says), the page's start-up, fingers on a touch screen, PNG files, and the comparison of
// the page's snapshots with the headless host's.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import pngjs from 'pngjs';
import { after, before } from 'node:test';
import { engine, launchBrowser } from './engines.mjs';

export { engine, launchArgs, launchBrowser, needs } from './engines.mjs';

const { PNG } = pngjs;

// The files of the site in the browser build's folder `webDir`: those its service worker keeps, and itself.
export function siteFiles(webDir) {
  const worker = fs.readFileSync(path.join(webDir, 'vorth-sw.js'), 'utf8');
  const list = worker.match(/^const files = \[(.*)\];$/m);
  if (!list) throw new Error(`no list of files in ${webDir}/vorth-sw.js`);
  return [...list[1].matchAll(/'([^']+)'/g)].map((match) => match[1]).concat('vorth-sw.js');
}

// A tab of a desktop's size whose script errors are told on the console.
export async function newDesktopPage(browser) {
  const page = await browser.newPage({ viewport: { width: 800, height: 500 } });
  page.on('pageerror', (error) => console.error('page error:', error.message));
  return page;
}

// A browser with one tab of a desktop's size for the tests of the suite (describe) it is called in:
// launched before them and closed after them; `use(browser, page)` is given both once they are there.
export function desktopPageForSuite(use) {
  let browser;
  before(async () => {
    browser = await launchBrowser();
    use(browser, await newDesktopPage(browser));
  });
  after(async () => { await browser?.close(); });
}

// A snapshot the host takes when it next looks at the page's events: { name, at (its virtual moment, in
// seconds), width, height, data (RGBA) }.
export async function snapshot(page, name) {
  await page.evaluate((n) => vorthPage.requestSnapshot(n), name);
  await page.waitForFunction((n) => n in vorthPage.snaps, name);
  return page.evaluate((n) => {
    const s = vorthPage.snaps[n];
    return { name: n, at: s.at, width: s.width, height: s.height, data: Array.from(s.data) };
  }, name);
}

// Until the page has loaded the program and waits for the click that starts it.
export function pageReady(page) {
  return page.waitForFunction(() => window.vorthPage && vorthPage.status === 'ready', null, { timeout: 30000 });
}

// Loads the page from `url` and waits until it is ready.
export async function openPage(page, url) {
  await page.goto(url);
  await pageReady(page);
}

// Makes the page's tab hidden, as when another tab is chosen or the browser is minimised, or shown again.
export function setHidden(page, hidden) {
  return page.evaluate((on) => {
    if (on) {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    } else {
      delete document.hidden;
      delete document.visibilityState;
    }
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// The start click, and until the session runs and has shown its first picture.
export async function startSession(page) {
  await page.click('#overlay');
  await page.waitForFunction(async () => vorthPage.status === 'running' && (await vorthPage.stats()).presents > 0);
}

// Fingers on the page's touch screen, several at once, as the screen reports them: Chromium's raw touch
// events, or the touches Puppeteer starts, moves and ends in Firefox.
export class Fingers {
  static async open(page) {
    const fingers = new Fingers();
    fingers.page = page;
    if (engine.name === 'chromium') fingers.session = await page.context().newCDPSession(page);
    fingers.points = new Map();
    return fingers;
  }
  // Starts and moves name every finger on the screen; an end names the finger that lifts.
  send(type, points) {
    const touchPoints = [...points].map(([id, { x, y }]) => ({ id, x, y }));
    return this.session.send('Input.dispatchTouchEvent', { type, touchPoints });
  }
  async down(id, { x, y }) {
    if (!this.session) { this.points.set(id, await this.page.touchStart(x, y)); return; }
    this.points.set(id, { x, y });
    await this.send('touchStart', this.points);
  }
  async move(id, { x, y }) {
    if (!this.session) { await this.points.get(id).move(x, y); return; }
    this.points.set(id, { x, y });
    await this.send('touchMove', this.points);
  }
  async up(id) {
    if (!this.session) { await this.points.get(id).end(); this.points.delete(id); return; }
    const lifted = new Map([[id, this.points.get(id)]]);
    this.points.delete(id);
    await this.send('touchEnd', lifted);
  }
  async tap(point, ms = 80) {
    await this.down(9, point);
    await new Promise((resolve) => setTimeout(resolve, ms));
    await this.up(9);
  }
}

// The worker's figures: { presents, sleeps, writes, hiddenAsleep, spans, gameDirectory }.
export const stats = (page) => page.evaluate(() => vorthPage.stats());

// ---- Waits for what the page does, never for wall time: a timeout is only the bound of a failure ----
// The virtual moment the host has reached, in seconds.
export const clock = (page) => page.evaluate(() => vorthPage.clock());

// Until the host's clock has reached `seconds`; resolves with the moment it had then.
export async function untilMoment(page, seconds, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    const now = await clock(page);
    if (now >= seconds) return now;
    if (Date.now() > end) throw new Error(`the clock stands at ${now} s, not yet ${seconds} s, after ${timeout} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Until `seconds` of virtual time have passed from now; resolves with the moment reached.
export async function playFor(page, seconds, timeout) {
  return untilMoment(page, (await clock(page)) + seconds, timeout);
}

// Until `count` more pictures than `from` have been shown.
export function untilPresents(page, from, count, timeout = 60000) {
  return page.waitForFunction(async (wanted) => (await vorthPage.stats()).presents >= wanted, from + count, { timeout });
}

// Until the page has begun `count` more frames of the display (what was drawn before is on the screen).
export function nextFrames(page, count = 2) {
  return page.evaluate((n) => new Promise((resolve) => {
    const frame = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => frame(left - 1)));
    frame(n);
  }), count);
}

// Until the host of a hidden tab sleeps with no timer that could wake it.
export function untilHiddenAsleep(page) {
  return page.waitForFunction(async () => (await vorthPage.stats()).hiddenAsleep, null, { timeout: 30000 });
}

// A PNG's pixels as RGB, whatever its colour type.
export function readRgb(file) {
  const png = PNG.sync.read(fs.readFileSync(file));
  const rgb = Buffer.alloc(png.width * png.height * 3);
  for (let i = 0; i < png.width * png.height; ++i) png.data.copy(rgb, i * 3, i * 4, i * 4 + 3);
  return { width: png.width, height: png.height, rgb };
}

export function writeRgba(file, width, height, rgba) {
  const png = new PNG({ width, height });
  Buffer.from(rgba).copy(png.data);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, PNG.sync.write(png));
}

// The page's snapshots ({ name, width, height, data: RGBA }) against the headless host's PNGs of the same
// names in headlessDir: one line for each that differs, whose two pictures are kept in failureDir.
export function comparePictures(shots, headlessDir, failureDir, label) {
  const mismatches = [];
  for (const shot of shots) {
    const file = path.join(headlessDir, shot.name);
    if (!fs.existsSync(file)) {
      mismatches.push(`${shot.name}: the headless host took none`);
      continue;
    }
    const expected = readRgb(file);
    let differing = 0;
    if (shot.width !== expected.width || shot.height !== expected.height) {
      differing = -1;
    } else {
      for (let i = 0; i < shot.width * shot.height; ++i)
        if (shot.data[i * 4] !== expected.rgb[i * 3] || shot.data[i * 4 + 1] !== expected.rgb[i * 3 + 1] ||
            shot.data[i * 4 + 2] !== expected.rgb[i * 3 + 2]) ++differing;
    }
    if (differing !== 0) {
      writeRgba(path.join(failureDir, `${label}-browser-${shot.name}`), shot.width, shot.height, shot.data);
      fs.copyFileSync(file, path.join(failureDir, `${label}-headless-${shot.name}`));
      mismatches.push(`${shot.name}${shot.at !== undefined ? ` at ${shot.at} s` : ''}: ` +
                      (differing < 0 ? `${shot.width} x ${shot.height} against ${expected.width} x ${expected.height}`
                                     : `${differing} pixels differ`));
    }
  }
  return mismatches;
}

// The page's CRT picture (`crt`: what its canvas shows, with nothing glowing) against the CRT look that
// the native code (services/crt_look, the window's) draws of the same display picture (`sharp`) at the same
// size, through tests/crt_picture of the native build; the number of pixels that differ (-1: another size).
// On a difference both pictures are kept in failureDir as NAME-browser.png and NAME-native.png.
export function compareWithNativeCrt(crt, sharp, nativeBuild, failureDir, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorth-crt-'));
  try {
    writeRgba(path.join(dir, 'display.png'), sharp.width, sharp.height, sharp.data);
    execFileSync(path.join(nativeBuild, 'tests', 'crt_picture'),
                 [path.join(dir, 'display.png'), String(crt.width), String(crt.height), path.join(dir, 'crt.png')]);
    const native = readRgb(path.join(dir, 'crt.png'));
    if (native.width !== crt.width || native.height !== crt.height) return -1;
    let differing = 0;
    for (let i = 0; i < crt.width * crt.height; ++i)
      if (crt.data[i * 4] !== native.rgb[i * 3] || crt.data[i * 4 + 1] !== native.rgb[i * 3 + 1] ||
          crt.data[i * 4 + 2] !== native.rgb[i * 3 + 2]) ++differing;
    if (differing) {
      writeRgba(path.join(failureDir, `${name}-browser.png`), crt.width, crt.height, crt.data);
      fs.copyFileSync(path.join(dir, 'crt.png'), path.join(failureDir, `${name}-native.png`));
    }
    return differing;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The page at a new size, once it has laid itself out for it; false where the browser cannot make its
// window that size.
export async function resize(page, viewport) {
  if ((await page.setViewportSize(viewport)) === false) return false;
  await page.waitForFunction(({ width, height }) => innerWidth === width && innerHeight === height, viewport);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
}

export const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// The picture's rectangle and those of everything shown beside it: the touch controls, the page's buttons,
// its note and the mark, each named for the messages.
export function layoutRects(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { name: element.id || element.dataset.code || element.textContent, left: r.left, top: r.top,
               right: r.right, bottom: r.bottom };
    };
    const shown = [...document.querySelectorAll('#touch > *, #bar button, #note, #mark')].filter((element) => {
      const r = element.getBoundingClientRect();
      return element.offsetParent !== null && r.width > 0 && r.height > 0;
    });
    return { picture: box(document.getElementById('screen')), controls: shown.map(box) };
  });
}

// What is wrong with a layout: a thing on the picture, off the screen, or on another thing.
export function layoutFaults({ picture, controls }, viewport) {
  const faults = [];
  for (const control of controls) {
    if (overlaps(control, picture)) faults.push(`${control.name} lies on the picture`);
    if (control.left < 0 || control.top < 0 || control.right > viewport.width || control.bottom > viewport.height)
      faults.push(`${control.name} is off the screen`);
    for (const other of controls)
      if (other !== control && overlaps(control, other)) faults.push(`${control.name} lies on ${other.name}`);
  }
  return faults;
}
