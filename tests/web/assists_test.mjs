// assists_test.mjs: slow motion and fast-forward in the page, in headless Chromium: F9 steps the speed of
// play down (the mark beside the picture says so), Tab held runs the game fast; a session played with them
// leaves keys that the headless host plays to the same pictures.
// Usage: node assists_test.mjs PAGE_URL NATIVE_BUILD_DIR WORK_DIR FAILURE_DIR
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { comparePictures, desktopPageForSuite, openPage, resize, snapshot as snapshotOf, startSession } from './support.mjs';

const [pageUrl, nativeDir, workDir, failureDir] = process.argv.slice(2);

let page;

// A snapshot the host takes when it next looks at its events, with the virtual moment it was taken at.
const snapshot = (name) => snapshotOf(page, name);
// Until the game has played on to virtual second `at`.
let asked = 0;
async function until(at) {
  for (;;) {
    const name = `until-${++asked}`;
    await page.evaluate((n) => vorthPage.requestSnapshot(n), name);
    await page.waitForFunction((n) => n in vorthPage.snaps, name);
    const reached = await page.evaluate((n) => { const { at } = vorthPage.snaps[n]; delete vorthPage.snaps[n]; return at; }, name);
    if (reached >= at) return;
    await page.waitForTimeout(50);
  }
}

describe('slow motion and fast-forward in the page', () => {
  desktopPageForSuite((_, p) => { page = p; });

  it('steps the speed down with F9, runs fast while Tab is held', async () => {
    await openPage(page, pageUrl + '?fresh');
    await startSession(page);
    const state = () => page.evaluate(() => ({ marked: vorthPage.marked, speed: vorthPage.speed,
                                               mark: document.getElementById('mark').textContent }));
    await page.keyboard.press('F9');
    await page.waitForFunction(() => vorthPage.speed === 70);
    assert.deepEqual(await state(), { marked: 3, speed: 70, mark: '\u25b6 slow motion 70 %' });
    await page.keyboard.press('F9');
    await page.waitForFunction(() => vorthPage.speed === 50);
    assert.equal((await state()).mark, '\u25b6 slow motion 50 %');
    for (const [size, name] of [[{ width: 800, height: 500 }, 'wide'], [{ width: 500, height: 700 }, 'tall']]) {
      await resize(page, size);
      fs.mkdirSync(failureDir, { recursive: true });
      fs.writeFileSync(path.join(failureDir, `assists-slow-${name}.png`), await page.screenshot());
    }
    await page.setViewportSize({ width: 800, height: 500 });
    await page.keyboard.down('Tab');
    await page.waitForFunction(() => vorthPage.marked === 4);
    assert.equal((await state()).mark, '\u25b6\u25b6 fast-forward');
    fs.writeFileSync(path.join(failureDir, 'assists-fast.png'), await page.screenshot());
    await page.keyboard.up('Tab');
    await page.waitForFunction(() => vorthPage.marked === 3);
    await page.keyboard.press('F9');
    await page.waitForFunction(() => vorthPage.speed === 100);
    assert.deepEqual(await state(), { marked: 0, speed: 100, mark: '' });
  });

  it('leaves keys that the headless host plays to the same pictures', async () => {
    await openPage(page, pageUrl + '?fresh');
    await startSession(page);
    // The introduction's music switched at half speed, then fast-forward, then at the PC's pace.
    await page.keyboard.press('F9');
    await page.keyboard.press('F9');
    await until(3);
    await page.keyboard.press('KeyS');
    await until(4);
    await page.keyboard.down('Tab');
    await until(9);
    await page.keyboard.up('Tab');
    await page.keyboard.press('KeyS');
    await page.keyboard.press('F9');
    await until(11);
    const shots = [await snapshot('after.png')];
    const record = await page.evaluate(() => vorthPage.keyRecord);
    const lines = record.trim().split('\n');
    assert.equal(lines.length, 3, `the two S: ${record}`);
    // The same keys at the same virtual times in the headless host's batch loop give the same picture.
    const script = [lines[0], ...lines.slice(1), `${shots[0].at.toFixed(9)} snap after.png`].join('\n') + '\n';
    const game = path.join(workDir, 'assists-game'), out = path.join(workDir, 'assists-headless');
    fs.mkdirSync(out, { recursive: true });
    fs.cpSync(path.join(nativeDir, 'data'), game, { recursive: true });
    fs.writeFileSync(path.join(out, 'assists.keys'), script);
    try {
      execFileSync(path.join(nativeDir, 'vorth'), ['--headless', '--batch', '--dir', game, '--keys', 'assists.keys',
                                                   '--limit', String(Math.ceil(shots[0].at + 1))],
                   { cwd: out, stdio: 'ignore' });
    } catch (error) {
      assert.equal(error.status, 124, 'the headless replay ran to its limit');
    }
    assert.deepEqual(comparePictures(shots, out, failureDir, 'assists'), [], `the picture differs`);
  });
});
