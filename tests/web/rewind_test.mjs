// rewind_test.mjs: rewind and resume in the page, in headless Chromium: Backspace held runs the session
// back (the mark beside the picture says so), and what it plays on from there is what the headless host
// makes of the keys the page kept; a tab hidden mid-run (or mid-rewind) and then reloaded comes back to
// that screen, paused until a key.
// Usage: node rewind_test.mjs PAGE_URL NATIVE_BUILD_DIR WORK_DIR FAILURE_DIR
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { clock, comparePictures, desktopPageForSuite, openPage, playFor, setHidden, snapshot as snapshotOf, startSession,
         stats, untilHiddenAsleep, untilMoment, untilPresents } from './support.mjs';

const [pageUrl, nativeDir, workDir, failureDir] = process.argv.slice(2);

let page;

// The game played on for `seconds` of its virtual time, however long that takes the machine.
const play = (seconds) => playFor(page, seconds);


// Until the worker has written the game directory to the storage since it had written it `writes` times.
const untilWritten = (writes) =>
  page.waitForFunction(async (before) => (await vorthPage.stats()).writes > before, writes, { timeout: 30000 });

// A snapshot the host takes when it next looks at the page's events; resolves with it.
const snapshot = (name) => snapshotOf(page, name);

// Replays the page's record of keys in the headless host's batch loop with the page's snapshots and
// compares the pictures; the differences.
function replayHeadless(record, shots, name) {
  const lines = record.trim().split('\n');
  const events = lines.slice(1).map((line) => ({ at: Number(line.split(' ')[0]), line }));
  for (const s of shots) events.push({ at: s.at, line: `${s.at.toFixed(9)} snap ${s.name}` });
  events.sort((a, b) => a.at - b.at);
  const script = [lines[0], ...events.map((e) => e.line)].join('\n') + '\n';
  const game = path.join(workDir, `${name}-game`), out = path.join(workDir, `${name}-headless`);
  fs.mkdirSync(out, { recursive: true });
  fs.cpSync(path.join(nativeDir, 'data'), game, { recursive: true });
  fs.writeFileSync(path.join(out, `${name}.keys`), script);
  const limit = Math.ceil(events[events.length - 1].at + 1);
  try {
    execFileSync(path.join(nativeDir, 'vorth'), ['--headless', '--batch', '--dir', game, '--keys', `${name}.keys`,
                                                 '--limit', String(limit)], { cwd: out, stdio: 'ignore' });
  } catch (error) {
    assert.equal(error.status, 124, 'the headless replay ran to its limit');
  }
  return comparePictures(shots, out, failureDir, name);
}

describe('rewind and resume in the page', () => {
  desktopPageForSuite((_, p) => { page = p; });

  it('runs the session back while Backspace is held and plays on as the keys it kept', async () => {
    await openPage(page, pageUrl + '?fresh');
    await startSession(page);
    // The introduction's music on, then off again: keys that the rewind will take back.
    await play(1.5);
    await page.keyboard.press('KeyS');
    await play(1.5);
    const second = await clock(page);
    await page.keyboard.press('KeyS');
    await play(1.5);
    await page.keyboard.down('Backspace');
    await page.waitForFunction(() => vorthPage.marked === 1);
    assert.match(await page.textContent('#mark'), /rewinding/);
    // Held until the run has gone back to before the second S (the clock in a rewind tells the moment shown).
    await page.waitForFunction(async (moment) => (await vorthPage.clock()) < moment - 0.1, second);
    await page.keyboard.up('Backspace');
    await page.waitForFunction(() => vorthPage.marked === 0);
    await play(1);
    const shots = [await snapshot('rewound.png')];
    const record = await page.evaluate(() => vorthPage.keyRecord);
    const lines = record.trim().split('\n');
    assert.ok(lines.length < 3, `at most one S kept: ${record}`);
    await play(1.5);
    shots.push(await snapshot('later.png'));
    const finalRecord = await page.evaluate(() => vorthPage.keyRecord);

    // The same keys at the same virtual times in the headless host give the same pictures.
    assert.deepEqual(replayHeadless(finalRecord, shots, 'rewind'), [],
                     `snapshots differ (both kept in ${failureDir}; the keys in ${workDir}/rewind-headless)`);
  });

  it('ends a rewind when the page loses the keyboard with Backspace held', async () => {
    await openPage(page, pageUrl + '?fresh');
    await startSession(page);
    await play(1.5);
    await page.keyboard.down('Backspace');
    await page.waitForFunction(() => vorthPage.marked === 1);
    // Another window takes the focus: the key's release never comes to the page.
    await page.evaluate(() => dispatchEvent(new Event('blur')));
    await page.waitForFunction(() => vorthPage.marked === 0, null, { timeout: 5000 });
    await page.keyboard.up('Backspace');
  });

  it('keeps the run of a tab hidden during a rewind, from where the rewind ended', async () => {
    await openPage(page, pageUrl + '?fresh');
    await startSession(page);
    await page.keyboard.press('KeyS');
    const began = await play(4);
    await page.keyboard.down('Backspace');
    await page.waitForFunction(() => vorthPage.marked === 1);
    await untilPresents(page, (await stats(page)).presents, 2);  // a step or two back
    // Hidden with the key held: the rewind ends there, and the run played back to that moment is kept.
    const { writes } = await stats(page);
    await setHidden(page, true);
    await page.waitForFunction(() => vorthPage.marked === 0, null, { timeout: 5000 });
    await page.keyboard.up('Backspace');
    await untilWritten(writes);
    await openPage(page, pageUrl);
    await startSession(page);
    await page.waitForFunction(() => vorthPage.marked === 2);
    const back = await snapshot('rewound_back.png');
    assert.ok(back.at > 0 && back.at < began, `a moment before the rewind began at ${began}: ${back.at}`);
    const record = await page.evaluate(() => vorthPage.keyRecord);
    assert.deepEqual(replayHeadless(record, [back], 'rewind-resume'), [], `the screen it came back to differs`);
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => vorthPage.marked === 0);
  });

  it('comes back after a reload to the screen of a tab hidden mid-run, paused until a key', async () => {
    await openPage(page, pageUrl + '?fresh');
    await startSession(page);
    await page.keyboard.press('KeyS');  // the music on: a key the kept run replays
    await play(2.5);
    // The moment it is hidden lies between the host's clock just before and the clock it stands at once
    // hidden (where it stays: a hidden tab's wall time is not the program's).
    const { writes } = await stats(page);
    const before = await clock(page);
    await setHidden(page, true);
    await untilWritten(writes);  // the run is kept and the storage written back
    await untilHiddenAsleep(page);
    const after = await clock(page);
    await openPage(page, pageUrl);
    const files = await page.evaluate(() => vorthPage.fs('readdir', '/vorth'));
    assert.ok(files.includes('vorth.resume'), `the run is kept: ${files}`);
    await startSession(page);
    await page.waitForFunction(() => vorthPage.marked === 2);
    assert.match(await page.textContent('#mark'), /press a key/);
    const back = await snapshot('back.png');
    // (Taken up, the run stops where the program first rests at or after the kept moment: a step of it later.)
    assert.ok(back.at >= before && back.at <= after + 0.1,
              `the moment it was hidden, within ${before} to ${after} and a step: ${back.at}`);
    // The screen of that moment, as the headless host has it after the same keys.
    const record = await page.evaluate(() => vorthPage.keyRecord);
    assert.equal(record.trim().split('\n').length, 2, `the kept key: ${record}`);
    assert.deepEqual(replayHeadless(record, [back], 'resume'), [], `the screen it came back to differs`);
    // Paused, the host wakes every half second of wall time to look for a key: twice over, and no virtual
    // time has passed.
    const { sleeps } = await stats(page);
    await page.waitForFunction(async (from) => (await vorthPage.stats()).sleeps >= from + 2, sleeps);
    const still = await snapshot('still.png');
    assert.equal(still.at, back.at, 'paused: no virtual time passes');
    await page.keyboard.press('KeyA');
    await page.waitForFunction(() => vorthPage.marked === 0);
    await untilMoment(page, back.at + 0.5);
    assert.ok((await snapshot('going.png')).at > back.at, 'a key plays on');
  });
});
