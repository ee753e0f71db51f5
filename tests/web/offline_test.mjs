// offline_test.mjs: the page as an installable web app, served from a folder below a site's root: the
// manifest's fields and icons; each file downloaded once on the first visit; after one visit the page
// (and the site's folder) opens and plays with the server gone and the browser offline; a new build
// served takes over; a data package cut short on its way is never kept.
// Usage: node offline_test.mjs WEB_BUILD_DIR WORK_DIR
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import pngjs from 'pngjs';
import { engine, launchBrowser, needs, newDesktopPage, nextFrames, openPage, pageReady, siteFiles,
         startSession } from './support.mjs';

const [webDir, workDir] = process.argv.slice(2);
const base = '/games/vorth/';
const site = path.join(workDir, 'offline-site');
const files = siteFiles(webDir);
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.webmanifest': 'application/manifest+json', '.png': 'image/png' };

// A static site serving `site` under `base`, as static hosts do: each file with its ETag, and "not
// modified" to a request that has it already; `online = false` drops every connection, as a lost network.
// `downloads`: the files it sent whole.
const server = { online: true, requests: [], downloads: [] };
server.http = http.createServer((request, response) => {
  if (!server.online) { request.socket.destroy(); return; }
  const name = decodeURIComponent(new URL(request.url, 'http://site').pathname);
  server.requests.push(name);
  const file = path.join(site, name.slice(base.length));
  if (!name.startsWith(base) || !file.startsWith(site + path.sep) || !fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  const body = fs.readFileSync(file);
  const tag = `"${crypto.createHash('sha1').update(body).digest('hex')}"`;
  if (request.headers['if-none-match'] === tag) {
    response.writeHead(304, { ETag: tag, 'Cache-Control': 'no-cache' }).end();
    return;
  }
  server.downloads.push(name.slice(base.length));
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                            'Cache-Control': 'no-cache', ETag: tag });
  response.end(body);
});

let browser, context, page, pageUrl;

const load = () => openPage(page, pageUrl);

// Serves another build: the page marked with its name, and a worker of another version.
function serveBuild(name) {
  const html = fs.readFileSync(path.join(site, 'vorth.html'), 'utf8').replace(/\n<meta name="vorth-build"[^>]*>/, '');
  fs.writeFileSync(path.join(site, 'vorth.html'), html.replace('<head>', `<head>\n<meta name="vorth-build" content="${name}">`));
  const worker = fs.readFileSync(path.join(site, 'vorth-sw.js'), 'utf8');
  fs.writeFileSync(path.join(site, 'vorth-sw.js'),
                   worker.replace(/const version = '([^-']*)[^']*'/, `const version = '$1-${name}'`));
}

describe('the page as an app', () => {
  before(async () => {
    fs.rmSync(site, { recursive: true, force: true });
    for (const file of files) {
      fs.mkdirSync(path.dirname(path.join(site, file)), { recursive: true });
      fs.copyFileSync(path.join(webDir, file), path.join(site, file));
    }
    await new Promise((resolve) => server.http.listen(0, '127.0.0.1', resolve));
    pageUrl = `http://127.0.0.1:${server.http.address().port}${base}vorth.html`;
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
    page = await context.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
  });
  after(async () => {
    await browser?.close();
    server.http.close();
  });

  it('has a manifest with its name, icons, standalone display and landscape, and installs', async (t) => {
    if (!needs('cdp', t, "only Chromium's own protocol reads the manifest as the browser does")) return;
    await load();
    await page.evaluate(() => navigator.serviceWorker.ready);
    // The first visit downloads each file once: the offline copy takes what the page fetched.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    const twice = files.filter((file) => server.downloads.filter((name) => name === file).length > 1);
    assert.deepEqual(twice, [], `downloaded more than once: ${server.downloads}`);
    const cdp = await context.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, [], 'the manifest parses');
    assert.equal(manifest.url, new URL('vorth.webmanifest', pageUrl).href);
    const data = JSON.parse(manifest.data);
    assert.equal(data.name, 'vorth');
    assert.equal(new URL(data.id, manifest.url).href, pageUrl, 'an id of its own, the page');
    assert.equal(data.display, 'standalone');
    assert.equal(data.orientation, 'landscape');
    assert.match(data.theme_color, /^#[0-9a-f]{6}$/i);
    assert.match(data.background_color, /^#[0-9a-f]{6}$/i);
    assert.equal(new URL(data.start_url, manifest.url).href, pageUrl, 'it starts the page, in its own folder');
    assert.equal(await page.$eval('meta[name="theme-color"]', (meta) => meta.content), data.theme_color);
    // Each icon loads and is a PNG of the size it claims; one is maskable, opaque to its corners.
    assert.deepEqual(data.icons.map((icon) => `${icon.sizes} ${icon.purpose}`),
                     ['192x192 any', '512x512 any', '512x512 maskable']);
    for (const icon of data.icons) {
      const response = await page.request.get(new URL(icon.src, manifest.url).href);
      assert.equal(response.status(), 200, icon.src);
      const png = pngjs.PNG.sync.read(await response.body());
      assert.equal(`${png.width}x${png.height}`, icon.sizes, icon.src);
      if (icon.purpose === 'maskable') assert.equal(png.data[3], 255, 'the maskable icon fills its square');
    }
    // The test's browser context is a private one, where Chromium installs nothing; nothing else stops it.
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors.filter((error) => error.errorId !== 'in-incognito'), [],
                     'Chromium would install it');
  });

  it('opens and plays after one visit with the server gone and the browser offline', async () => {
    await load();
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    server.online = false;
    await context.setOffline(true);
    server.requests.length = 0;
    await load();
    if (engine.can.touch) await page.touchscreen.tap(422, 195); else await page.click('#overlay');
    await page.waitForFunction(async () => vorthPage.status === 'running' && (await vorthPage.stats()).presents > 5, null,
                               { timeout: 10000 });
    await page.evaluate(() => { vorthPage.keysTyped.length = 0; });
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => vorthPage.keysTyped.length > 0);
    assert.deepEqual(await page.evaluate(() => vorthPage.keysTyped), [0x5000], 'the game takes keys');
    assert.deepEqual(server.requests, [], 'nothing reached the server');
    // The site's folder is the page, offline too.
    await page.goto(new URL('.', pageUrl).href);
    await page.waitForFunction((url) => location.href === url, pageUrl);
    await pageReady(page);
  });

  it('takes a new build when one is served', async () => {
    await context.setOffline(false);
    server.online = true;
    // The next build: another page and another worker.
    serveBuild('next');
    // The page opened now is the build the worker kept; the new worker, found on the way, takes over
    // and loads the page again, as no session has started.
    await page.goto(pageUrl);
    await page.waitForFunction(() => document.querySelector('meta[name="vorth-build"]') !== null, null, { timeout: 30000 });
    await pageReady(page);
    const caches = await page.evaluate(() => caches.keys());
    assert.equal(caches.length, 1, `only the new build is kept: ${caches}`);
    assert.match(caches[0], /-next$/);
  });

  it('notices a new build in a tab opened before its worker existed, and waits while a session runs', async () => {
    // A first visit: the worker installed by this very tab takes over without loading it again.
    const tab = await newDesktopPage(browser);
    await openPage(tab, pageUrl);
    await tab.evaluate(() => { window.sameLoad = true; });
    await tab.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
    await tab.evaluate(() => navigator.serviceWorker.ready);
    await nextFrames(tab);
    assert.equal(await tab.evaluate(() => window.sameLoad), true, 'the first worker does not reload the page');

    // A new build served: the tab, shown again, finds it and loads it, as no session runs.
    serveBuild('third');
    await tab.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await tab.waitForFunction(() => document.querySelector('meta[name="vorth-build"]')?.content === 'third', null,
                              { timeout: 30000 });
    await pageReady(tab);

    // With a session running it says so and plays on.
    await startSession(tab);
    serveBuild('fourth');
    await tab.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await tab.waitForFunction(() => /new version of vorth is ready/.test(document.getElementById('note').textContent),
                              null, { timeout: 30000 });
    assert.equal(await tab.evaluate(() => document.querySelector('meta[name="vorth-build"]').content), 'third',
                 'the session plays on in the page it began in');
    assert.equal(await tab.evaluate(() => vorthPage.status), 'running');
    await tab.context().close();
  });

  it('never keeps a data package cut short, and takes the whole one once the server is mended', async () => {
    const data = path.join(site, 'vorth.data');
    const whole = fs.readFileSync(data);
    serveBuild('cut');
    fs.writeFileSync(data, whole.subarray(0, 1000));
    const fresh = await browser.newContext({ viewport: { width: 800, height: 500 } });
    try {
      const tab = await fresh.newPage();
      await tab.goto(pageUrl);
      await tab.waitForFunction(() => window.vorthPage && vorthPage.status !== 'loading', null, { timeout: 30000 });
      assert.equal(await tab.evaluate(() => vorthPage.status), 'refused', 'nothing is played');
      assert.match(await tab.textContent('#overlay'), /vorth\.data\) could not be loaded: damaged/);
      // Its worker, refusing the package, was never installed: nothing of the build is kept (once no
      // worker is on its way in).
      await tab.waitForFunction(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        return !registration || (!registration.installing && !registration.waiting);
      });
      assert.deepEqual(await tab.evaluate(async () => [navigator.serviceWorker.controller, await caches.keys()]),
                       [null, []]);
      // Mended: the next load plays, and what is kept is the whole package.
      fs.writeFileSync(data, whole);
      await tab.goto(pageUrl);
      await pageReady(tab);
      await tab.evaluate(() => navigator.serviceWorker.ready);
      const kept = await tab.evaluate(async () => {
        const names = await caches.keys();
        const cache = await caches.open(names[0]);
        const response = await cache.match('vorth.data');
        return [names.length, response ? (await response.arrayBuffer()).byteLength : 0];
      });
      assert.deepEqual(kept, [1, whole.length]);
    } finally {
      await fresh.close();
    }
  });
});
