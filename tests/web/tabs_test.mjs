// tabs_test.mjs: two tabs of the page in one browser, each with its own copy of the game directory: a
// tab writes back only the files its own session wrote or removed, so that it never deletes or overwrites
// what the other saved with its older copy; the last write of a file wins; each session starts from what
// the storage holds then; what earlier builds kept (IDBFS's records) is read.
// Usage: node tabs_test.mjs PAGE_URL
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, setHidden, startSession, stats } from './support.mjs';

const [pageUrl] = process.argv.slice(2);
// The files the test follows (the data files come and go with the build, not with the tabs).
const followed = ['RUZ.001', 'NOTE.TXT', 'GONE.TXT', 'KEEP.TXT'];

let browser, context;

async function openTab(query) {
  const tab = await context.newPage();
  tab.on('pageerror', (error) => console.error('page error:', error.message));
  await openPage(tab, pageUrl + query);
  return tab;
}

// The followed files of a tab's game directory in memory, by name.
function localFiles(tab) {
  return tab.evaluate(async (names) => {
    const files = {};
    for (const name of names) {
      const path = '/vorth/' + name;
      if (await vorthPage.fs('exists', path)) files[name] = await vorthPage.fs('readFile', path);
    }
    return files;
  }, followed);
}

// The followed files of the browser's storage, by name, as a tab of the origin reads them; or, given
// `put`, the storage made to hold those files first (records as IDBFS writes them).
function storedFiles(tab, put = null) {
  return tab.evaluate(async ({ names, put }) => {
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open('/vorth', 21);
      request.onupgradeneeded = () => {
        request.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', { unique: false });
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const transaction = db.transaction(['FILE_DATA'], put ? 'readwrite' : 'readonly');
    const store = transaction.objectStore('FILE_DATA');
    const files = {};
    if (put) {
      for (const [name, text] of Object.entries(put))
        store.put({ timestamp: new Date(Date.now() - 60000), mode: 0o100666, contents: new TextEncoder().encode(text) },
                  '/vorth/' + name);
    }
    for (const name of names) {
      store.get('/vorth/' + name).onsuccess = (event) => {
        if (event.target.result) files[name] = new TextDecoder().decode(event.target.result.contents);
      };
    }
    await new Promise((resolve, reject) => { transaction.oncomplete = resolve; transaction.onerror = () => reject(transaction.error); });
    db.close();
    return files;
  }, { names: followed, put });
}

// Hides a tab, whose host then keeps its run and writes the storage back; then shows it again.
async function hideAndShow(tab) {
  await tab.evaluate(async () => (await vorthPage.fs('exists', '/vorth/vorth.resume')) && vorthPage.fs('unlink', '/vorth/vorth.resume'));
  const { writes } = await stats(tab);
  await setHidden(tab, true);
  await tab.waitForFunction(() => vorthPage.fs('exists', '/vorth/vorth.resume'), null, { timeout: 10000 });
  // The storage written back.
  await tab.waitForFunction(async (before) => (await vorthPage.stats()).writes > before, writes, { timeout: 10000 });
  await setHidden(tab, false);
}

describe('two tabs of the page', () => {
  before(async () => {
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 800, height: 500 } });
  });
  after(async () => { await browser?.close(); });

  it('never undo each other\'s files, and the last write of a file wins', async () => {
    // What an earlier visit kept: a player's note and two files the tabs will remove.
    const site = await context.newPage();
    await site.goto(pageUrl.replace(/[^/]*$/, 'icons/vorth-192.png'));
    await storedFiles(site, { 'NOTE.TXT': 'old', 'GONE.TXT': 'x', 'KEEP.TXT': 'k' });

    // Tab A is opened and plays; then tab B plays a whole session that passes the training mission,
    // rewrites the note and removes a file.
    const a = await openTab('?fresh');
    await startSession(a);
    assert.deepEqual(await localFiles(a), { 'NOTE.TXT': 'old', 'GONE.TXT': 'x', 'KEEP.TXT': 'k' }, 'A took up what was kept');
    const b = await openTab('?keys=quit.keys');
    await startSession(b);
    await b.evaluate(async () => {
      await vorthPage.fs('writeFile', '/vorth/RUZ.001', '');
      await vorthPage.fs('writeFile', '/vorth/NOTE.TXT', 'new');
      await vorthPage.fs('unlink', '/vorth/GONE.TXT');
    });
    await b.waitForFunction(() => vorthPage.sessionStatus !== null, null, { timeout: 40000 });
    const afterB = { 'RUZ.001': '', 'NOTE.TXT': 'new', 'KEEP.TXT': 'k' };
    assert.deepEqual(await storedFiles(site), afterB, 'B saved its session');

    // A, whose copy is older, writes back what its own session changed (its kept run) and nothing else.
    await hideAndShow(a);
    assert.deepEqual(await storedFiles(site), afterB, 'A neither deleted nor overwrote what B saved');

    // A writes the note itself and removes a file: its write is the last, and the removal is kept.
    await a.evaluate(async () => {
      await vorthPage.fs('writeFile', '/vorth/NOTE.TXT', 'mine');
      await vorthPage.fs('unlink', '/vorth/KEEP.TXT');
    });
    await hideAndShow(a);
    const afterA = { 'RUZ.001': '', 'NOTE.TXT': 'mine' };
    assert.deepEqual(await storedFiles(site), afterA, 'A\'s own changes saved');

    // B's next session starts from what the storage holds now; a new tab loads the same.
    assert.deepEqual(await localFiles(b), afterB, 'B plays on with its own copy until its next session');
    await startSession(b);
    assert.deepEqual(await localFiles(b), afterA, 'B took up A\'s changes');
    const c = await openTab('');
    assert.deepEqual(await localFiles(c), afterA, 'a new tab loads them');
  });
});
