// protocol_test.mjs: the messages between the page and its worker against their table in docs/WEB.md:
// every kind a script sends ({ type: KIND } given to send() or post()) is listed with that sender, and
// every kind listed is sent by its sender and received (a `case KIND:`) by its receiver, so that nothing
// is sent that nobody receives. Reads the sources only: no browser.
// Usage: node protocol_test.mjs
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
const web = path.join(root, 'src/web');

// The table's rows: kind -> { from, to }.
function table() {
  const rows = new Map();
  const text = fs.readFileSync(path.join(root, 'docs/WEB.md'), 'utf8');
  for (const [, kind, from, to] of text.matchAll(/^\| `(\w+)` \| (page|worker) \| (page|worker) \|/gm)) {
    assert.ok(!rows.has(kind), `${kind} is listed twice`);
    rows.set(kind, { from, to });
  }
  return rows;
}

// What each side's scripts send and receive: the worker's is vorth-worker.js; the page's are the page and
// its modules (the CRT look's script and the service worker send none of these).
function sides() {
  const sources = { worker: ['vorth-worker.js'], page: ['web_page.html'] };
  for (const file of fs.readdirSync(web))
    if (/^vorth-.*\.js$/.test(file) && !['vorth-worker.js', 'vorth-sw.js', 'vorth-look.js'].includes(file))
      sources.page.push(file);
  const found = {};
  for (const [side, files] of Object.entries(sources)) {
    const text = files.map((file) => fs.readFileSync(path.join(web, file), 'utf8')).join('\n');
    found[side] = {
      sent: new Set([...text.matchAll(/\b(?:send|post)\(\{\s*type:\s*'(\w+)'/g)].map((match) => match[1])),
      received: new Set([...text.matchAll(/\bcase '(\w+)':/g)].map((match) => match[1])),
    };
  }
  return found;
}

describe('the messages between the page and its worker', () => {
  it('are sent and received as their table says', () => {
    const rows = table(), found = sides();
    assert.ok(rows.size >= 20, `the table in docs/WEB.md has ${rows.size} rows`);
    const faults = [];
    for (const [side, { sent, received }] of Object.entries(found)) {
      for (const kind of sent) {
        const row = rows.get(kind);
        if (!row) faults.push(`${side} sends ${kind}, which the table does not list`);
        else if (row.from !== side) faults.push(`${side} sends ${kind}, which the table has the ${row.from} send`);
      }
      for (const kind of received)
        if (!rows.has(kind)) faults.push(`${side} receives ${kind}, which the table does not list`);
    }
    for (const [kind, { from, to }] of rows) {
      if (from === to) faults.push(`${kind} goes from the ${from} to itself`);
      if (!found[from].sent.has(kind)) faults.push(`the ${from} never sends ${kind}`);
      if (!found[to].received.has(kind)) faults.push(`the ${to} never receives ${kind}: nobody does`);
    }
    assert.deepEqual(faults, []);
  });
});
