// engines.mjs: the browser the suites drive, one of three engines, behind the part of Playwright's API the
// suites use, so that one suite file serves all of them. $VORTH_BROWSER names the engine:
// - chromium (the default): Playwright drives $CHROMIUM (or chromium on PATH) over the DevTools protocol;
// - firefox: Puppeteer drives $FIREFOX (or firefox-esr on PATH) over WebDriver BiDi;
// - webkit: WebKitGTK's WebDriver ($WEBKIT_WEBDRIVER, or WebKitWebDriver on PATH) drives its MiniBrowser
//   over classic WebDriver (the `webdriver` client); it needs an X display (scripts/with_xvfb.sh).
// What an engine's driver cannot do is told by `engine.can`: a suite skips what needs it with one printed
// line (`needs`), never silently.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import pngjs from 'pngjs';

const { PNG } = pngjs;
const name = process.env.VORTH_BROWSER || 'chromium';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What the engine's driver offers beyond the common part: scripts run before the page's own (`initScripts`;
// elsewhere they run once the page has loaded), answers in place of the server's (`route`), Chromium's own
// protocol (`cdp`: the touch screen's raw events, the manifest as Chromium reads it), a browser offline
// while its server still answers (`offline`), a touch screen (`touch`), page errors (`pageErrors`).
const abilities = {
  chromium: { initScripts: true, route: true, cdp: true, offline: true, touch: true, pageErrors: true },
  firefox: { initScripts: true, route: true, cdp: false, offline: false, touch: true, pageErrors: true },
  webkit: { initScripts: false, route: false, cdp: false, offline: false, touch: false, pageErrors: false },
};
if (!abilities[name]) throw new Error(`VORTH_BROWSER=${name}: not chromium, firefox or webkit`);
export const engine = { name, can: abilities[name] };

// True when the engine can do `what`; else marks the test `t` (node:test's context) skipped, prints one
// line saying which and why, and is false.
export function needs(what, t, why) {
  if (engine.can[what]) return true;
  console.log(`# ${engine.name}: skipped "${t.name}": ${why}`);
  t.skip(`${engine.name}: ${why}`);
  return false;
}

export const launchArgs = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                           '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required'];

export async function launchBrowser() {
  if (name === 'chromium') {
    const { chromium } = await import('playwright-core');
    return withAwaitedWaits(await chromium.launch({ executablePath: process.env.CHROMIUM, args: launchArgs }));
  }
  if (name === 'firefox') return FirefoxBrowser.launch();
  return WebKitBrowser.launch();
}

// ---- What the engines share: a function run in the page with one argument, its result as JSON ----
// Run in the page: the function's source and its argument; what it returns (awaited) as JSON, which each
// driver carries as one string (no driver's own rules for objects, null or large arrays on the way).
const runInPage = async (source, argument) => {
  const result = await (0, eval)(`(${source})`)(argument);
  return JSON.stringify(result === undefined ? null : result);
};

// A page in a browser context of its own, closed with the page, as Playwright's browser.newPage gives.
async function pageOfItsOwn(browser, options) {
  const page = await (await browser.newContext(options)).newPage();
  page.ownsContext = true;
  return page;
}

// Until `fn(arg)` in the page is true; polls it, as Playwright does, with `timeout` as the failure bound.
async function pollUntil(page, fn, arg, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    let value;
    try {
      value = await page.evaluate(fn, arg);
    } catch (error) {
      // The page went on to another (its script ended with the old one), or the new one has not yet run
      // the script that defines what the poll reads (a busy machine, just after a load), or WebKitGTK's
      // WebDriver failed to read back a script's answer (or says "unknown error"), as it now and then
      // does: the poll asks again.
      if (!/Execution context was destroyed|context|navigat|detached|is not defined|Can't find variable|Could not parse script result|unknown error/i.test(error.message))
        throw error;
    }
    if (value) return value;
    if (Date.now() > end) throw new Error(`waitForFunction: ${timeout} ms passed: ${String(fn).slice(0, 200)}`);
    await sleep(30);
  }
}

// Playwright's waitForFunction takes the promise an async function returns for a true answer at once: its
// pages wait as the other engines' do, the function's answer awaited at each poll.
function withAwaitedWaits(browser) {
  const page = (made) => {
    made.waitForFunction = (fn, arg, options = {}) => pollUntil(made, fn, arg, options.timeout);
    return made;
  };
  const context = (made) => {
    const newPage = made.newPage.bind(made);
    made.newPage = async () => page(await newPage());
    return made;
  };
  const newContext = browser.newContext.bind(browser), newPage = browser.newPage.bind(browser);
  browser.newContext = async (options) => context(await newContext(options));
  browser.newPage = async (options) => page(await newPage(options));
  return browser;
}

// A line, once a run, for what an engine's driver lets a test do without effect.
const told = new Set();
function tellOnce(text) {
  if (told.has(text)) return;
  told.add(text);
  console.log(`# ${name}: ${text}`);
}

// Playwright's key names ('Shift+KeyA') as the modifiers and the key.
const keyParts = (key) => key.split('+');

// Whether an element is shown, as Playwright tells it: in the document, with a box, not visibility: hidden.
const visibleIn = (selector) => {
  const element = document.querySelector(selector);
  if (!element) return false;
  const r = element.getBoundingClientRect();
  return r.width > 0 && r.height > 0 && getComputedStyle(element).visibility !== 'hidden';
};

// A glob of Playwright's routes, '**/name', as a test of an address.
const routeMatches = (pattern, url) => pattern.startsWith('**/') ? new URL(url).pathname.endsWith('/' + pattern.slice(3))
                                                                  : url === pattern;

// ---- Firefox, through Puppeteer over WebDriver BiDi ----
// A touch screen is the browser's own setting in Firefox: contexts with one come from a second browser that
// has it.
class FirefoxBrowser {
  static async launch() {
    const browser = new FirefoxBrowser();
    browser.plain = await FirefoxBrowser.start(false);
    return browser;
  }
  static async start(touch) {
    const { default: puppeteer } = await import('puppeteer-core');
    const prefs = touch ? { 'dom.w3c_touch_events.enabled': 1, 'ui.primaryPointerCapabilities': 1,
                            'ui.allPointerCapabilities': 3 } : {};
    return puppeteer.launch({
      browser: 'firefox', executablePath: process.env.FIREFOX || 'firefox-esr', headless: true,
      extraPrefsFirefox: { 'media.autoplay.default': 0, 'dom.serviceWorkers.testing.enabled': true, ...prefs },
    });
  }
  async newContext(options = {}) {
    if (options.hasTouch && !this.touch) this.touch = await FirefoxBrowser.start(true);
    const browser = options.hasTouch ? this.touch : this.plain;
    return new FirefoxContext(this, await browser.createBrowserContext(), options);
  }
  newPage(options = {}) { return pageOfItsOwn(this, options); }
  async close() {
    await this.plain?.close();
    await this.touch?.close();
  }
}

class FirefoxContext {
  constructor(browser, context, options) {
    Object.assign(this, { browser, context, options, initScripts: [], routes: [], pages: [] });
  }
  async newPage() {
    const page = new FirefoxPage(this, await this.context.newPage());
    this.pages.push(page);
    await page.setViewportSize(this.options.viewport || { width: 800, height: 500 });
    for (const script of this.initScripts) await page.page.evaluateOnNewDocument(script);
    if (this.routes.length) await page.intercept();
    return page;
  }
  async addInitScript(script) { this.initScripts.push(script); }
  async route(pattern, handler) { this.routes.push({ pattern, handler }); }
  // (The offline test's server drops every connection as well.)
  async setOffline() { tellOnce('skipped the browser offline: its driver cannot take it off the network (the server is gone)'); }
  async close() { await this.context.close(); }
}

// A request handed to a route: fetched from the server as it is, or answered in its place.
class FirefoxRoute {
  constructor(request) { this.request = request; }
  // The server's answer as Playwright's: status(), headers(), body(), text().
  async fetch() {
    const answer = await fetch(this.request.url());
    const bytes = Buffer.from(await answer.arrayBuffer()), headers = Object.fromEntries(answer.headers);
    return { status: () => answer.status, headers: () => headers, body: async () => bytes,
             text: async () => bytes.toString('utf8') };
  }
  async fulfill({ response, status, contentType, body }) {
    return this.request.respond({
      status: status ?? (response ? response.status() : 200),
      contentType: contentType ?? (response ? response.headers()['content-type'] : undefined) ?? 'text/plain',
      body: body ?? (response ? await response.body() : ''),
    });
  }
}

class FirefoxPage {
  constructor(context, page) {
    this.ctx = context;
    this.page = page;
    const keyboard = page.keyboard;
    this.keyboard = {
      down: (key) => keyboard.down(key),
      up: (key) => keyboard.up(key),
      async press(key) {
        const parts = keyParts(key);
        for (const part of parts) await keyboard.down(part);
        for (const part of parts.reverse()) await keyboard.up(part);
      },
    };
    this.touchscreen = { tap: (x, y) => page.touchscreen.tap(x, y) };
  }
  context() { return this.ctx; }
  async intercept() {
    await this.page.setRequestInterception(true);
    this.page.on('request', (request) => {
      const route = this.ctx.routes.find(({ pattern }) => routeMatches(pattern, request.url()));
      if (route) route.handler(new FirefoxRoute(request)); else request.continue();
    });
  }
  async goto(url) { await this.page.goto(url, { waitUntil: 'load' }); }
  async evaluate(fn, arg) { return JSON.parse(await this.page.evaluate(runInPage, String(fn), arg)); }
  waitForFunction(fn, arg, options = {}) { return pollUntil(this, fn, arg, options.timeout); }
  waitForTimeout(ms) { return sleep(ms); }
  waitForNavigation() { return this.page.waitForNavigation({ waitUntil: 'load' }); }
  async click(selector) {
    const box = await this.$eval(selector, (element) => element.getBoundingClientRect());
    await this.page.mouse.click(box.left + box.width / 2, box.top + box.height / 2);
  }
  $eval(selector, fn) {
    return this.evaluate(`([selector, source]) => (0, eval)('(' + source + ')')(document.querySelector(selector))`,
                         [selector, String(fn)]);
  }
  textContent(selector) { return this.$eval(selector, (element) => element.textContent); }
  isVisible(selector) { return this.evaluate(visibleIn, selector); }
  async isHidden(selector) { return !(await this.isVisible(selector)); }
  async screenshot(options = {}) { return Buffer.from(await this.page.screenshot(options)); }
  async setViewportSize({ width, height }) {
    await this.page.setViewport({ width, height, hasTouch: Boolean(this.ctx.options.hasTouch) });
  }
  on(event, handler) {
    if (event === 'pageerror') this.page.on('pageerror', (error) => handler(error));
    else if (event === 'dialog') this.page.on('dialog', (dialog) => handler(dialog));
  }
  once(event, handler) { if (event === 'dialog') this.page.once('dialog', (dialog) => handler(dialog)); }
  // Fingers on the touch screen: a started touch moves and ends.
  async touchStart(x, y) { return this.page.touchscreen.touchStart(x, y); }
  async close() {
    await this.page.close();
    if (this.ownsContext) await this.ctx.close();
  }
}

// ---- WebKit: WebKitGTK's MiniBrowser through its WebDriver ----
// A browser context is a WebDriver session (a MiniBrowser of its own, with storage of its own); its pages
// are the session's windows (not tabs: a tab behind another draws nothing, and input to it waits for ever),
// each chosen before a command goes to it.
const webdriverKeys = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Alt: '\uE00A',
  Escape: '\uE00C', Space: ' ', PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010', Home: '\uE011',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Delete: '\uE017',
  F1: '\uE031', F2: '\uE032', F3: '\uE033', F4: '\uE034', F5: '\uE035', F6: '\uE036', F7: '\uE037', F8: '\uE038',
  F9: '\uE039', F10: '\uE03A', F11: '\uE03B', F12: '\uE03C', Meta: '\uE03D',
};
const webdriverKey = (key) => webdriverKeys[key] ?? (/^Key[A-Z]$/.test(key) ? key.slice(3).toLowerCase()
                                                    : /^Digit[0-9]$/.test(key) ? key.slice(5) : key);

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// A WebKitWebDriver takes one session at a time: each context has a driver of its own.
async function startWebDriver() {
  const port = await freePort();
  const driver = spawn(process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver', [`--port=${port}`],
                       { stdio: ['ignore', 'ignore', 'inherit'] });
  const failed = new Promise((_, reject) => driver.once('error', reject));
  for (let tries = 0; ; ++tries) {
    try {
      const status = await Promise.race([fetch(`http://127.0.0.1:${port}/status`), failed]);
      if (status.ok) return { driver, port };
    } catch (error) {
      if (tries > 400 || error.code === 'ENOENT') { driver.kill(); throw error; }
    }
    await sleep(50);
  }
}

class WebKitBrowser {
  static async launch() {
    const browser = new WebKitBrowser();
    browser.contexts = new Set();
    return browser;
  }
  async newContext(options = {}) {
    const { default: WebDriver } = await import('webdriver');
    const binary = process.env.WEBKIT_MINIBROWSER ||
                   ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser']
                     .find((file) => fs.existsSync(file));
    const { driver, port } = await startWebDriver();
    try {
      const client = await WebDriver.newSession({
        hostname: '127.0.0.1', port, path: '/', logLevel: 'error', connectionRetryCount: 0,
        capabilities: { 'wdio:enforceWebDriverClassic': true, browserName: 'MiniBrowser', unhandledPromptBehavior: 'accept',
                        'webkitgtk:browserOptions': { binary, args: ['--automation'] } },
      });
      await client.setTimeouts(0, 300000, 300000);
      const context = new WebKitContext(this, client, options);
      context.driver = driver;
      this.contexts.add(context);
      return context;
    } catch (error) {
      driver.kill();
      throw error;
    }
  }
  newPage(options = {}) { return pageOfItsOwn(this, options); }
  async close() {
    for (const context of [...this.contexts]) await context.close();
  }
}

class WebKitContext {
  constructor(browser, client, options) {
    Object.assign(this, { browser, client, options, initScripts: [], pages: [], current: null });
  }
  async newPage() {
    const handle = this.pages.length === 0 ? await this.client.getWindowHandle()
                                           : (await this.client.createWindow('window')).handle;
    const page = new WebKitPage(this, handle);
    this.pages.push(page);
    await page.setViewportSize(this.options.viewport || { width: 800, height: 500 });
    return page;
  }
  // Run once each page of the context has loaded (WebDriver has no way to run them before its scripts).
  async addInitScript(script) { this.initScripts.push(script); }
  async route() { throw new Error('webkit: no answers in place of the server\'s (engine.can.route)'); }
  async setOffline() { tellOnce('skipped the browser offline: its driver cannot take it off the network (the server is gone)'); }
  async use(handle) {
    if (this.current === handle) return;
    await this.client.switchToWindow(handle);
    this.current = handle;
  }
  async close() {
    this.browser.contexts.delete(this);
    await this.client.deleteSession().catch(() => {});
    this.driver.kill();
  }
}

class WebKitPage {
  constructor(context, handle) {
    this.ctx = context;
    this.handle = handle;
    const actions = (list) => this.command((client) => client.performActions([{ type: 'key', id: 'keyboard', actions: list }]));
    this.keyboard = {
      down: (key) => actions([{ type: 'keyDown', value: webdriverKey(key) }]),
      up: (key) => actions([{ type: 'keyUp', value: webdriverKey(key) }]),
      press: (key) => {
        const parts = keyParts(key).map(webdriverKey);
        return actions([...parts.map((value) => ({ type: 'keyDown', value })),
                        ...parts.reverse().map((value) => ({ type: 'keyUp', value }))]);
      },
    };
    this.touchscreen = { tap: () => { throw new Error('webkit: no touch screen (engine.can.touch)'); } };
  }
  context() { return this.ctx; }
  async command(call) {
    await this.ctx.use(this.handle);
    return call(this.ctx.client);
  }
  async goto(url) {
    await this.command((client) => client.navigateTo(url));
    for (const script of this.ctx.initScripts) await this.evaluate(script);
  }
  async evaluate(fn, arg) {
    const answer = await this.command((client) => client.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (${runInPage})(arguments[0], arguments[1]).then((value) => done({ value }),
                                                        (error) => done({ error: String((error && error.stack) || error) }));`,
      [String(fn), arg === undefined ? null : arg]));
    if (answer.error) throw new Error(`in the page: ${answer.error}`);
    return JSON.parse(answer.value);
  }
  waitForFunction(fn, arg, options = {}) { return pollUntil(this, fn, arg, options.timeout); }
  waitForTimeout(ms) { return sleep(ms); }
  // Until the page that follows has loaded: this one is marked, and the next has no mark.
  async waitForNavigation() {
    await this.evaluate(() => { window.leftByTest = true; });
    await pollUntil(this, () => !window.leftByTest && document.readyState === 'complete', null, 30000);
  }
  async click(selector) {
    const box = await this.$eval(selector, (element) => element.getBoundingClientRect());
    const x = Math.round(box.left + box.width / 2), y = Math.round(box.top + box.height / 2);
    await this.command((client) => client.performActions([{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 },
                { type: 'pointerUp', button: 0 }],
    }]));
  }
  $eval(selector, fn) {
    return this.evaluate(`([selector, source]) => (0, eval)('(' + source + ')')(document.querySelector(selector))`,
                         [selector, String(fn)]);
  }
  textContent(selector) { return this.$eval(selector, (element) => element.textContent); }
  isVisible(selector) { return this.evaluate(visibleIn, selector); }
  async isHidden(selector) { return !(await this.isVisible(selector)); }
  // The viewport's picture (WebDriver takes no other), cut to `clip`.
  async screenshot({ clip } = {}) {
    const whole = PNG.sync.read(Buffer.from(await this.command((client) => client.takeScreenshot()), 'base64'));
    if (!clip) return PNG.sync.write(whole);
    const scale = whole.width / (await this.evaluate(() => innerWidth));
    const cut = new PNG({ width: Math.round(clip.width * scale), height: Math.round(clip.height * scale) });
    PNG.bitblt(whole, cut, Math.round(clip.x * scale), Math.round(clip.y * scale), cut.width, cut.height, 0, 0);
    return PNG.sync.write(cut);
  }
  // The window made as large as gives the page `width` x `height`; false where it cannot be (MiniBrowser's
  // window is never narrower than its toolbar, some 450 pixels).
  async setViewportSize({ width, height }) {
    for (let tries = 0; tries < 4; ++tries) {
      const inner = await this.evaluate(() => [innerWidth, innerHeight, outerWidth, outerHeight]);
      if (inner[0] === width && inner[1] === height) return true;
      await this.command((client) => client.setWindowRect(null, null, width + inner[2] - inner[0], height + inner[3] - inner[1]));
      await sleep(50);
    }
    return false;
  }
  on(event) { if (event === 'pageerror') tellOnce('skipped the page\'s script errors: WebDriver tells none'); }
  once() {}
  async close() {
    if (this.ownsContext) return this.ctx.close();
    await this.command((client) => client.closeWindow());
    this.ctx.current = null;
  }
}
