'use strict';
// vorth-worker.js: the game's side of the page, in a worker of its own, so that the page's main thread
// does next to nothing while the game plays. The compiled host (vorth.js, loaded once the page has sent
// what it needs) calls vorthPage here: it sleeps, takes the key events the page sends, draws the picture
// into the canvas the page handed over (an OffscreenCanvas, so that a picture goes to the screen without
// the page's main thread), keeps the game directory in IndexedDB and fetches a key script. What the page
// must show or play (the overlay, the notes, the mark, the sound) goes to it as messages.

// The page's address (its ?keys=, ?fresh), given with the first message.
let pageAddress = null;
const post = (message, transfer) => postMessage(message, transfer || []);

var vorthPage = (() => {
  const page = {
    events: [],    // key events not yet taken by the host
    presents: 0,   // pictures shown since the session started
    sleeps: 0,     // the host's sleeps (each a wake of the worker), for the benchmark
    writes: 0,     // the writes of the game directory to the storage, for tests
  };
  const keyCodes = [];      // [KeyboardEvent.code, PC key] as the host registers them, sent to the page
  let keyCodesSent = false;
  let wake = null;          // ends the host's sleep (called from the worker's own tasks, never from the host's)
  let wakeTimer = 0;        // the timer that ends it
  let hidden = false;       // the page is hidden: the host sleeps until it is shown
  let startClicked = null;  // resolves the wait for the start
  let resetAsked = false;   // the player asked the page to forget the saved progress

  // A sleep ended by an event takes its timer with it: left running, the timer would cut a later sleep
  // short, and that one's timer the next (a wake too many for every event ever woken by).
  function wakeHost(byEvent) {
    if (wakeTimer) { clearTimeout(wakeTimer); wakeTimer = 0; }
    if (wake) { const resolve = wake; wake = null; resolve(byEvent ? 1 : 0); }
  }
  const wakeByTimer = () => { wakeTimer = 0; wakeHost(false); };

  page.registerKey = (code, key) => {
    keyCodes.push([code, key]);
    // All of them are registered before the host first waits: the page gets them in one message.
    if (!keyCodesSent) { keyCodesSent = true; queueMicrotask(() => post({ type: 'keyCodes', keyCodes })); }
  };
  page.takeEvent = () => (page.events.length ? page.events.shift() : -1);

  // ---- Sleeping: a timer while the page is visible; nothing at all while it is hidden ----
  // The host hands over the function that wakes it, which the timer (or an event) calls straight away:
  // no promise to settle first, the host goes on in the same task.
  page.sleep = (ms, wakeUp) => {
    ++page.sleeps;
    wake = wakeUp;
    // An event that came while the host was busy (writing the storage back) wakes it at once.
    if (page.events.length) { wakeHost(true); return; }
    // A sleep of no time is a turn for the worker's tasks (its messages answered while a run is gone
    // through again), taken even while the page is hidden: the host's next real sleep waits then.
    if (!hidden || ms === 0) wakeTimer = setTimeout(wakeByTimer, ms);
  };

  // ---- The picture: drawn into the page's canvas, or sent to the page to draw ----
  // Only the rows that changed go to the canvas (vorthLook.rowsOnCanvas). Where the page could not hand its
  // canvas over (a browser without OffscreenCanvas), the changed rows go to the page instead, which then
  // draws the picture and its CRT look itself.
  const screen = { canvas: null, context: null, width: 0, height: 0, bands: new Map() };
  page.spans = [];           // the row spans of the last presents, for the benchmark
  function sendRows(rgba, width, height, first, end) {
    const rows = rgba.slice(first * width * 4, end * width * 4);
    post({ type: 'rows', width, height, first, end, rows }, [rows.buffer]);
  }
  page.present = (rgba, width, height, first, end) => {
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
      screen.bands.clear();
      if (screen.canvas) { screen.canvas.width = width; screen.canvas.height = height; }
      first = 0;
      end = height;
    }
    if (screen.context) vorthLook.rowsOnCanvas(screen.context, screen.bands, width, rgba.subarray(first * width * 4, end * width * 4), first);
    else sendRows(rgba, width, height, first, end);
    page.spans.push(`${first}-${end}`);
    if (page.spans.length > 32) page.spans.shift();
    if (page.presents++ === 0) post({ type: 'firstPresent' });
  };

  // ---- The CRT look: drawn by the host (services/crt_look, as in the window), put here on its canvas ----
  // While the page shows the look, the host draws it at the size the page asked for (the screen's own
  // pixels) and hands over the rows that changed or still fade; they go onto the CRT canvas the page
  // handed over, or, where it could not hand it over, to the page.
  const look = { canvas: null, context: null, on: false, width: 0, height: 0, bands: new Map(), still: false };
  page.crtSize = () => (look.on && look.width > 0 && look.height > 0 ? (look.width << 16) | look.height : 0);
  page.presentCrt = (rows, width, height, left, right, first, end, still) => {
    look.still = still;
    if (!look.context) {
      const copy = rows.slice();
      post({ type: 'crtRows', width, height, left, right, first, end, rows: copy, still }, [copy.buffer]);
      return;
    }
    if (look.canvas.width !== width || look.canvas.height !== height) {
      look.canvas.width = width;
      look.canvas.height = height;
      look.bands.clear();
    }
    vorthLook.rowsOnCanvas(look.context, look.bands, right - left, rows, first, left);
  };
  const lookCalls = {
    // What the CRT canvas shows now; `still` when nothing glows in it, with the sharp picture it shows.
    read: () => {
      if (!look.context || !look.canvas.width) return null;
      const { width, height, data } = look.context.getImageData(0, 0, look.canvas.width, look.canvas.height);
      const sharp = screen.context.getImageData(0, 0, screen.width, screen.height);
      return { width, height, data, still: look.still,
               sharp: { width: sharp.width, height: sharp.height, data: sharp.data } };
    },
  };
  // What the canvas shows now, under `name`, taken at virtual second `at` (none: a test's look now).
  page.snapshot = (name, at) => {
    // A test's question for the virtual moment the host has reached: the moment alone.
    if (name.startsWith('clock:')) { post({ type: 'clock', id: Number(name.slice(6)), at }); return; }
    if (!screen.context) { post({ type: 'snapshot', name, at }); return; }
    const shot = screen.context.getImageData(0, 0, screen.width, screen.height);
    post({ type: 'snapshot', name, at, width: shot.width, height: shot.height, data: shot.data }, [shot.data.buffer]);
  };
  const snapshotRequests = [];
  page.takeSnapshotRequest = () => snapshotRequests.shift() || 'snapshot';
  page.keyRecord = (text) => post({ type: 'keyRecord', text });
  page.keyTyped = (word) => post({ type: 'keyTyped', word });

  // ---- What the page shows ----
  page.waitForStart = (ended) => new Promise((resolve) => {
    startClicked = resolve;
    post({ type: 'waitForStart', ended });
  });
  page.sessionEnded = (status) => post({ type: 'sessionEnded', status });
  page.message = (text) => post({ type: 'message', text });
  page.refuse = (text) => post({ type: 'refuse', text });
  page.mark = (what, speed) => post({ type: 'mark', what, speed });
  page.fresh = () => (pageAddress.searchParams.has('fresh') ? 1 : 0);
  page.takeResetRequest = () => {
    const asked = resetAsked;
    resetAsked = false;
    return asked ? 1 : 0;
  };

  // ---- Sound: the page schedules the samples; this side keeps count of how far ahead it is ----
  // The page answers every batch with the seconds it has scheduled ahead; in between, that falls with
  // wall time and rises with each batch not yet answered.
  const audio = { rate: 0, ahead: 0, aheadAt: 0, unanswered: new Map(), next: 0 };
  page.audioRate = () => audio.rate;
  page.audioAhead = () => {
    if (!audio.rate) return 0;
    let ahead = Math.max(0, audio.ahead - (performance.now() - audio.aheadAt) / 1000);
    for (const seconds of audio.unanswered.values()) ahead += seconds;
    return ahead;
  };
  page.queueAudio = (samples) => {
    if (!audio.rate || samples.length === 0) return;
    const id = ++audio.next, copy = samples.slice();
    audio.unanswered.set(id, copy.length / audio.rate);
    post({ type: 'audio', id, samples: copy }, [copy.buffer]);
  };
  function audioAnswered(id, seconds) {
    for (const key of [...audio.unanswered.keys()]) if (key <= id) audio.unanswered.delete(key);
    audio.ahead = seconds;
    audio.aheadAt = performance.now();
  }

  // ---- Storage: the progress lives in the browser ----
  // The game directory is kept in IndexedDB a file at a time, one record a path ({ timestamp, mode,
  // contents }, in the database named after the directory, as emscripten's IDBFS keeps them, so that what
  // earlier builds kept is found again). Tabs of the page may play at once, each with its own copy of the
  // directory in memory: a tab writes only the files that its own sessions wrote or removed since it last
  // synced, and takes up what the database holds before each session. The last write of a file wins, and a
  // tab never deletes or overwrites another's file because its own copy is older.
  page.storage = (() => {
    const version = 21, storeName = 'FILE_DATA';
    let db = null, root = null, fs = null;
    // Each path as this tab last wrote it to the database or took it from there.
    const synced = new Map();

    function hasIndexedDB() {
      // Private modes and some embedded views offer none, or throw on the mere look.
      try { return typeof indexedDB !== 'undefined' && indexedDB !== null; } catch (e) { return false; }
    }
    function openDatabase(name) {
      return new Promise((resolve) => {
        let request;
        try { request = indexedDB.open(name, version); } catch (e) { resolve(null); return; }
        request.onupgradeneeded = () => {
          const base = request.result;
          const store = base.objectStoreNames.contains(storeName) ? request.transaction.objectStore(storeName)
                                                                  : base.createObjectStore(storeName);
          if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
        };
        request.onsuccess = () => {
          const base = request.result;
          // A later build asking for a newer layout: this tab lets go (and keeps no more).
          base.onversionchange = () => { base.close(); db = null; };
          resolve(base);
        };
        request.onerror = (event) => { event.preventDefault(); resolve(null); };
      });
    }
    // One transaction; resolves with true once it is whole, false when it failed (nothing of it is kept).
    function transact(mode, work) {
      return new Promise((resolve) => {
        if (!db) { resolve(false); return; }
        let transaction = null;
        try {
          transaction = db.transaction([storeName], mode);
          work(transaction.objectStore(storeName));
        } catch (e) {
          if (transaction) try { transaction.abort(); } catch (ignored) { /* already ended */ }
          resolve(false);
          return;
        }
        transaction.oncomplete = () => resolve(true);
        transaction.onabort = () => resolve(false);
        transaction.onerror = (event) => event.preventDefault();
      });
    }

    // An entry: { dir, mode, mtime (ms), contents (files) }.
    function fromRecord(record) {
      const dir = fs.isDir(record.mode);
      return { dir, mode: record.mode, mtime: new Date(record.timestamp).getTime(),
               contents: dir ? null : new Uint8Array(record.contents || []) };
    }
    function toRecord(entry) {
      const record = { timestamp: new Date(entry.mtime), mode: entry.mode };
      if (!entry.dir) record.contents = entry.contents;
      return record;
    }
    function same(a, b) {
      if (!a || !b || a.dir !== b.dir) return false;
      if (a.dir) return true;
      if (a.mtime !== b.mtime || a.contents.length !== b.contents.length) return false;
      for (let i = 0; i < a.contents.length; ++i) if (a.contents[i] !== b.contents[i]) return false;
      return true;
    }
    // The directory in memory now: every folder and file below it, by path.
    function localEntries() {
      const entries = new Map();
      const visit = (dir) => {
        for (const name of fs.readdir(dir)) {
          if (name === '.' || name === '..') continue;
          const path = dir + '/' + name;
          const stat = fs.stat(path);
          if (fs.isDir(stat.mode)) {
            entries.set(path, { dir: true, mode: stat.mode, mtime: stat.mtime.getTime(), contents: null });
            visit(path);
          } else if (fs.isFile(stat.mode)) {
            entries.set(path, { dir: false, mode: stat.mode, mtime: stat.mtime.getTime(), contents: fs.readFile(path) });
          }
        }
      };
      visit(root);
      return entries;
    }
    // What the database holds below the directory, by path; null when it cannot be read.
    async function storedEntries() {
      const entries = new Map();
      const read = await transact('readonly', (store) => {
        store.openCursor(IDBKeyRange.bound(root + '/', root + '0', false, true)).onsuccess = (event) => {
          const cursor = event.target.result;
          if (!cursor) return;
          entries.set(cursor.primaryKey, fromRecord(cursor.value));
          cursor.continue();
        };
      });
      return read ? entries : null;
    }
    // The paths this tab changed since it last synced, with what it holds of each now (null: removed).
    function changes(local) {
      const changed = new Map();
      for (const [path, entry] of local) if (!same(entry, synced.get(path))) changed.set(path, entry);
      for (const path of synced.keys()) if (!local.has(path)) changed.set(path, null);
      return changed;
    }
    function takeLocally(path, entry) {
      try {
        if (entry.dir) {
          fs.mkdirTree(path);
        } else {
          fs.mkdirTree(path.slice(0, path.lastIndexOf('/')));
          fs.writeFile(path, entry.contents);
          fs.chmod(path, entry.mode);
          fs.utime(path, entry.mtime, entry.mtime);
        }
        return true;
      } catch (e) {
        return false;  // a folder where a file is, or the like: kept as this tab has it
      }
    }
    function removeLocally(path, entry) {
      try {
        if (entry.dir) fs.rmdir(path); else fs.unlink(path);
        return true;
      } catch (e) {
        return false;  // a folder that still holds files of this tab's
      }
    }

    // One sync (see storage.sync).
    async function syncNow() {
      if (!db) return false;
      const changed = changes(localEntries());
      if (changed.size === 0) return true;
      // Folders before the files in them, files before the folders they leave.
      const paths = [...changed.keys()].sort();
      const written = await transact('readwrite', (store) => {
        for (const path of paths) if (changed.get(path)) store.put(toRecord(changed.get(path)), path);
        for (const path of paths.reverse()) if (!changed.get(path)) store.delete(path);
      });
      if (written) for (const [path, entry] of changed) { if (entry) synced.set(path, entry); else synced.delete(path); }
      if (written) ++page.writes;
      return written;
    }
    // The syncs one after another: the last begun, or nothing.
    let syncing = Promise.resolve(true);

    const storage = {
      // Opens the database for the directory `dir` of the file system `FS` and takes up what it holds;
      // false (the directory stays in memory) where the browser offers no IndexedDB or refuses it.
      async open(FS, dir) {
        fs = FS;
        root = dir;
        if (!hasIndexedDB()) return false;
        db = await openDatabase(dir);
        return db !== null && await storage.takeUp();
      },
      // Writes what this tab changed since it last synced, and nothing else; false when it could not. One
      // sync at a time, each after the one before has ended: what a sync still writing would put in the
      // database is not yet among what was synced, so a removal made meanwhile (the kept run, once the
      // session ends) would otherwise never reach the database, and the next visit would find it again.
      sync() {
        const next = syncing.then(syncNow);
        syncing = next.catch(() => false);  // one that threw holds none of the later ones up
        return next;
      },
      // The same without waiting for it; `failure` is said on the page when it could not be written. A
      // later sync still comes after it.
      syncSoon(failure) {
        const said = () => post({ type: 'message', text: failure });
        storage.sync().then((written) => { if (!written) said(); }, said);
      },
      // Makes the directory in memory what the database holds now, after writing this tab's own changes
      // (any that could not be written stay as they are here); false when the database could not be read.
      async takeUp() {
        await storage.sync();
        const stored = await storedEntries();
        if (!stored) return false;
        const local = localEntries();
        const mine = changes(local);
        for (const path of [...stored.keys()].sort()) {
          if (mine.has(path)) continue;
          const entry = stored.get(path);
          if (same(local.get(path), entry) || takeLocally(path, entry)) synced.set(path, entry);
        }
        for (const path of [...local.keys()].sort().reverse()) {
          if (stored.has(path) || mine.has(path)) continue;
          if (removeLocally(path, local.get(path))) synced.delete(path);
        }
        return true;
      },
    };
    return storage;
  })();

  // ---- A key script for tests: ?keys=FILE, a file of the page's own site ----
  const keyScriptSeconds = 10;
  page.keyScriptName = () => pageAddress.searchParams.get('keys');
  // Its bytes as they are, streamed and given up past `bound` bytes so that a huge file never fills the
  // memory: { bytes }, { unreadable: the reason }, or { tooLong: true }.
  page.keyScript = async (bound) => {
    const name = page.keyScriptName();
    let url;
    try { url = new URL(name, pageAddress); } catch (e) { return { unreadable: 'not an address' }; }
    if (url.origin !== pageAddress.origin) return { unreadable: 'not a file of this site' };
    // A server that never answers, or stops sending, is given up after a while, as a read that fails.
    const timeout = new AbortController();
    const timer = setTimeout(() => timeout.abort(new Error(`no answer in ${keyScriptSeconds} s`)), keyScriptSeconds * 1000);
    try {
      const response = await fetch(url, { cache: 'no-store', signal: timeout.signal });
      // Where it came from after redirects is what counts: an address of this site that redirects
      // elsewhere does not make the other site's file one of this site's.
      if (!response.url || new URL(response.url).origin !== pageAddress.origin) {
        if (response.body) response.body.cancel().catch(() => {});
        return { unreadable: 'not a file of this site' };
      }
      if (!response.ok) {
        if (response.body) response.body.cancel().catch(() => {});
        return { unreadable: `${response.status} ${response.statusText}`.trim() };
      }
      if (!response.body) return { bytes: new Uint8Array(0) };
      const reader = response.body.getReader();
      if (Number(response.headers.get('Content-Length')) > bound) {
        reader.cancel().catch(() => {});
        return { tooLong: true };
      }
      const parts = [];
      let total = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        total += value.length;
        if (total > bound) {
          reader.cancel().catch(() => {});
          return { tooLong: true };
        }
        parts.push(value);
      }
      const bytes = new Uint8Array(total);
      let at = 0;
      for (const part of parts) { bytes.set(part, at); at += part.length; }
      return { bytes };
    } catch (error) {
      // The network failed before or while the file came, or it took too long.
      const reason = timeout.signal.aborted ? timeout.signal.reason : error;
      return { unreadable: (reason && reason.message) || String(reason) };
    } finally {
      clearTimeout(timer);
    }
  };

  // ---- What the page sends ----
  const fsCalls = {
    readdir: (path) => FS.readdir(path),
    readFile: (path) => FS.readFile(path, { encoding: 'utf8' }),
    writeFile: (path, text) => FS.writeFile(path, text),
    unlink: (path) => FS.unlink(path),
    exists: (path) => FS.analyzePath(path).exists,
  };
  const replies = {
    // The figures tests and the benchmark look at.
    // hiddenAsleep: the host sleeps in a hidden tab, and no timer can wake it (only the page's events).
    stats: () => ({ presents: page.presents, sleeps: page.sleeps, spans: page.spans.slice(), writes: page.writes,
                    hiddenAsleep: hidden && wake !== null && !wakeTimer,
                    gameDirectory: typeof FS !== 'undefined' && FS.analyzePath('/vorth').exists }),
    // The picture as the canvas holds it now.
    picture: () => {
      if (!screen.width) return null;
      const { width, height, data } = screen.context.getImageData(0, 0, screen.width, screen.height);
      return { width, height, data };
    },
    look: (message) => {
      if (!Object.hasOwn(lookCalls, message.call)) throw new Error(`no such call of the look: ${message.call}`);
      return lookCalls[message.call](message);
    },
    // Tests look at the game directory and change it: { value } or { error }.
    fs: ({ call, args }) => {
      try {
        if (!Object.hasOwn(fsCalls, call)) throw new Error(`no such call: ${call}`);
        return { value: fsCalls[call](...args) };
      } catch (error) {
        return { error: String(error.message || error) };
      }
    },
  };
  const errorText = (error) => String((error && error.message) || error);
  page.receive = (message) => {
    switch (message.type) {
      case 'init':
        pageAddress = new URL(message.address);
        resetAsked = message.reset;
        hidden = message.hidden;
        if (message.canvas) {
          screen.canvas = message.canvas;
          screen.context = screen.canvas.getContext('2d', { alpha: false });
          if (message.look) {
            look.canvas = message.look;
            look.context = look.canvas.getContext('2d', { alpha: false });
          }
        }
        return true;
      case 'event':
        page.events.push(message.event);
        wakeHost(true);
        break;
      case 'requestClock':
        // Answered as a snapshot is asked for, at the moment the host reaches the request.
        snapshotRequests.push('clock:' + message.id);
        page.events.push(-3);
        wakeHost(true);
        break;
      case 'requestSnapshot':
        // The host takes it at the virtual time it reaches the request, and sends the keys so far with it.
        snapshotRequests.push(message.name);
        page.events.push(-3);
        wakeHost(true);
        break;
      case 'snapshotNow':
        page.snapshot(message.name);
        break;
      case 'visibility':
        hidden = message.hidden;
        // Hidden, the tab may be closed without another word: the host keeps the run now.
        if (hidden) { page.events.push(-4); wakeHost(true); } else wakeHost(false);
        break;
      case 'start': {
        audio.rate = message.audioRate;
        page.presents = 0;
        const resolve = startClicked;
        startClicked = null;
        if (resolve) resolve();
        break;
      }
      // The look, and the size the page shows the CRT look at: the host draws it at its next service.
      case 'look':
        look.on = message.look === 'crt';
        wakeHost(true);
        break;
      case 'crtSize':
        look.width = message.width;
        look.height = message.height;
        wakeHost(true);
        break;
      case 'audioAhead':
        audioAnswered(message.id, message.seconds);
        break;
      case 'ask': {
        // Every question is answered, with { value } or with { error } where it failed, so that no wait of
        // the page's is left open.
        const answer = (reply) => {
          try { post({ type: 'reply', id: message.id, ...reply }); } catch (error) {
            post({ type: 'reply', id: message.id, error: errorText(error) });  // a value that cannot be sent
          }
        };
        try {
          if (!Object.hasOwn(replies, message.what)) throw new Error(`no such question: ${message.what}`);
          Promise.resolve(replies[message.what](message)).then((value) => answer({ value }),
                                                              (error) => answer({ error: errorText(error) }));
        } catch (error) {
          answer({ error: errorText(error) });
        }
        break;
      }
    }
    return false;
  };
  return page;
})();

var Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  setStatus: (text) => { if (text) post({ type: 'status', text }); },
  // The WebAssembly could not be loaded or started, or the program aborted: the page says so.
  onAbort: (what) => post({ type: 'failed', text: String(what) }),
  // The program has ended (a key script refused, no game directory): nothing to unwind, and nothing to
  // report, the page has been told why (refuse).
  quit: () => {},
  // The data package (the game's eighteen files), fetched here instead of by the loader so that it is
  // checked against the size the build gave it before the game sees a byte of it: one cut short would
  // play every file empty. A worker may wait for it (synchronously): nothing else runs yet.
  getPreloadedPackage: (name, size) => {
    const request = new XMLHttpRequest();
    request.open('GET', name, false);
    request.responseType = 'arraybuffer';
    let reason = null;
    try {
      request.send();
      if (request.status !== 200 && !(request.status === 0 && request.response)) reason = `${request.status} ${request.statusText}`.trim();
      else if (!request.response || request.response.byteLength !== size)
        reason = `damaged: ${request.response ? request.response.byteLength : 0} bytes of its ${size}`;
    } catch (error) {
      reason = String((error && error.message) || error);
    }
    if (reason === null) return request.response;
    const text = `the game's data (${name}) could not be loaded: ${reason}`;
    post({ type: 'failed', text });
    throw new Error(text);
  },
};

// The game starts once the page has sent its address and canvas. The canvas rows' script comes with it, from
// the same build (a new build that took over meanwhile could bring another).
// A script that cannot be loaded is named (Firefox's error names no file).
onmessage = (event) => {
  if (!vorthPage.receive(event.data)) return;
  for (const script of ['vorth-look.js', 'vorth.js']) {
    try {
      importScripts(script);
    } catch (error) {
      const reason = String((error && error.message) || error);
      throw reason.includes(script) ? error : new Error(`${script} could not be loaded: ${error && error.name ? error.name + ': ' : ''}${reason}`);
    }
  }
};
