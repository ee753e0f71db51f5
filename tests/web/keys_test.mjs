// keys_test.mjs: a key script named by the page's address (?keys=FILE) that cannot be played is refused
// as `vorth --keys FILE` refuses it, with the same message, in the page's overlay, and nothing runs: a
// missing file, a network failure, a file of another site (named so, or reached by a redirect), a server
// that never answers, an empty name, a bad line, a NUL byte, a file past the bound (read no further than
// it, even when it never ends).
// Usage: node keys_test.mjs WEB_BUILD_DIR NATIVE_BUILD_DIR WORK_DIR
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { launchBrowser, newDesktopPage, siteFiles } from './support.mjs';

const [webDir, nativeDir, workDir] = process.argv.slice(2).map((dir) => path.resolve(dir));
const site = path.join(workDir, 'keys-site');
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const mib = 1 << 20;

// The scripts of the site, each written to a file for the native host as well.
const scripts = {
  'bad.keys': '5.1 key Space\n10.2 kex Up\n',
  'nul.keys': '5.1 key Space\n10.2 key U\0p\n',
  'long.keys': '# ' + 'x'.repeat(16 * mib) + '\n',
};

// The build and the scripts, and two that are not files: endless.keys streams without end (and counts what
// it could send), dropped.keys drops the connection.
const endless = { sent: 0, closed: false };
// Another site, whose scripts any page may fetch; redirect.keys sends the page there. silent.keys never
// answers.
const elsewhere = http.createServer((request, response) => {
  response.writeHead(200, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*' });
  response.end('5.1 key Space\n');
});
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://site').pathname).slice(1);
  if (name === 'dropped.keys') { request.socket.destroy(); return; }
  if (name === 'silent.keys') return;
  if (name === 'redirect.keys') {
    response.writeHead(302, { Location: `http://127.0.0.1:${elsewhere.address().port}/other.keys` }).end();
    return;
  }
  if (name === 'endless.keys') {
    endless.sent = 0;
    endless.closed = false;
    const line = Buffer.from('# ' + 'x'.repeat(65533) + '\n');
    const more = () => {
      while (!endless.closed && response.write(line)) endless.sent += line.length;
    };
    response.on('drain', more);
    response.on('close', () => { endless.closed = true; });
    response.writeHead(200, { 'Content-Type': 'text/plain' });
    more();
    return;
  }
  const file = path.join(site, name);
  if (!file.startsWith(site + path.sep) || !fs.existsSync(file)) { response.writeHead(404).end(); return; }
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});

// What `vorth --keys NAME` says of the file (the site's copy, or none).
function nativeRefusal(name) {
  const game = path.join(workDir, 'keys-game');
  fs.cpSync(path.join(nativeDir, 'data'), game, { recursive: true });
  try {
    execFileSync(path.join(nativeDir, 'vorth'), ['--headless', '--batch', '--dir', game, '--keys', name, '--limit', '1'],
                 { cwd: site, stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    assert.equal(error.status, 125, `vorth --keys ${name} refuses it`);
    return error.stderr.toString().replace(/^vorth: /, '').trimEnd();
  }
  assert.fail(`vorth --keys ${name} played it`);
}

let browser, page, origin;

describe('a key script that cannot be played', () => {
  before(async () => {
    fs.rmSync(site, { recursive: true, force: true });
    fs.mkdirSync(site, { recursive: true });
    // Without the service worker: the scripts come from the server each time, as they are.
    for (const file of siteFiles(webDir).filter((name) => name !== 'vorth-sw.js')) {
      fs.mkdirSync(path.dirname(path.join(site, file)), { recursive: true });
      fs.copyFileSync(path.join(webDir, file), path.join(site, file));
    }
    for (const [name, text] of Object.entries(scripts)) fs.writeFileSync(path.join(site, name), text);
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    await new Promise((resolve) => elsewhere.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
    browser = await launchBrowser();
    page = await newDesktopPage(browser);
  });
  after(async () => {
    await browser?.close();
    server.closeAllConnections();
    server.close();
    elsewhere.close();
  });

  // The name in the address, and the message (or, where the page's reason is the server's and the native
  // host's the system's, the message's start) that the native host gives.
  const cases = [
    ['bad.keys', () => nativeRefusal('bad.keys')],
    ['nul.keys', () => nativeRefusal('nul.keys')],
    ['long.keys', () => nativeRefusal('long.keys')],
    ['endless.keys', () => 'endless.keys is longer than 16 MiB: not a key script'],
    ['missing.keys', () => {
      assert.equal(nativeRefusal('missing.keys'), 'cannot read key script missing.keys: No such file or directory');
      return 'cannot read key script missing.keys: 404 Not Found';
    }],
    ['dropped.keys', () => /^cannot read key script dropped\.keys: \S/],
    ['http://elsewhere.example/a.keys', () => 'cannot read key script http://elsewhere.example/a.keys: not a file of this site'],
    ['redirect.keys', () => 'cannot read key script redirect.keys: not a file of this site'],
    ['silent.keys', () => 'cannot read key script silent.keys: no answer in 10 s'],
    ['', () => {
      assert.match(nativeRefusal(''), /^--keys: needs a file/);
      return '?keys= names no file: it needs a key script of this site';
    }],
  ];
  for (const [name, expected] of cases) {
    it(`refuses ${name || 'an empty name'}`, async () => {
      const message = expected();
      await page.goto(`${origin}/vorth.html?keys=${encodeURIComponent(name)}`);
      await page.waitForFunction(() => window.vorthPage && vorthPage.status !== 'loading', null, { timeout: 30000 });
      assert.equal(await page.evaluate(() => vorthPage.status), 'refused');
      const shown = await page.textContent('#overlay-text');
      if (message instanceof RegExp) assert.match(shown, message);
      else assert.equal(shown, message);
      // Nothing runs, not even on a click: no game directory was made, nothing was drawn.
      // (The worker's answer comes after whatever the click sent it.)
      await page.click('#overlay');
      const { presents, gameDirectory } = await page.evaluate(() => vorthPage.stats());
      assert.deepEqual([await page.evaluate(() => vorthPage.status), presents, gameDirectory], ['refused', 0, false]);
      if (name === 'endless.keys') {
        await new Promise((resolve) => { const poll = () => (endless.closed ? resolve() : setTimeout(poll, 20)); poll(); });
        assert.ok(endless.sent < 24 * mib, `the page stopped reading soon after the bound: ${(endless.sent / mib).toFixed(1)} MiB sent`);
      }
    });
  }
});
