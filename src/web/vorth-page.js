// vorth-page.js: the page's side of the web host, the script the page (vorth.html) loads. The host
// (compiled C++) runs in the worker; the page sends it what happens (keys, the start click, focus,
// visibility) and shows and plays what it sends back. This script starts the worker and joins the page's
// parts, each a module beside it: the picture and its look (vorth-screen.js), the layout, the words
// (vorth-overlay.js), the keyboard, touch, gamepads, sound, what the page keeps (vorth-storage.js) and the
// offline copy. It is also window.vorthPage, what the tests and the benchmark look at and call.
import { gamepadMap, watchGamepads } from './vorth-gamepad.js';
import { createKeys } from './vorth-keys.js';
import { createLayout } from './vorth-layout.js';
import { openLink } from './vorth-link.js';
import { keepOffline } from './vorth-offline.js';
import { createOverlay } from './vorth-overlay.js';
import { createScreen, crtOffscreen, offscreen, transfers } from './vorth-screen.js';
import { createSound } from './vorth-sound.js';
import { askReset, lookKey, resetAsked, resetDone, stored } from './vorth-storage.js';
import { createTouch } from './vorth-touch.js';

const loadStart = performance.now();
const page = {
  keyCodes: new Map(),   // KeyboardEvent.code -> PC key number, from the host
  snaps: Object.create(null),  // snapshots by name: { width, height, data (RGBA bytes), at }
  status: 'loading',     // loading, ready (click to start), running, refused (nothing is played)
  sessionStatus: null,   // the exit status of the last session
  keysTyped: [],         // the key words the keyboard typed for the program, for tests
  readyMs: null,         // from the start of the page's load to "click to start"
  firstFrameMs: null,    // from the start click to the first picture
  marked: 0,             // what the mark shows (vorth-overlay.js)
  gamepadMap,
};
let startedAt = 0;

// ---- What the worker sends (the table of docs/WEB.md lists them all) ----
function received(message) {
  switch (message.type) {
    case 'keyCodes': for (const [code, key] of message.keyCodes) page.keyCodes.set(code, key); break;
    case 'rows': display.rowsCame(message); break;
    case 'crtRows': display.crtRowsCame(message); break;
    case 'firstPresent': page.firstFrameMs = performance.now() - startedAt; break;
    case 'snapshot': display.snapshotCame(message); break;
    case 'clock': clockWaits.get(message.id)?.(message.at); clockWaits.delete(message.id); break;
    case 'keyRecord': page.keyRecord = message.text; break;
    case 'keyTyped': page.keyTyped(message.word); break;
    case 'waitForStart': if (resetAsked) resetDone(); page.waitForStart(message.ended); break;
    case 'sessionEnded': page.sessionEnded(message.status); break;
    case 'message': page.message(message.text); break;
    case 'refuse': page.refuse(message.text); break;
    case 'mark': page.mark(message.what, message.speed); break;
    case 'status': overlay.loading(message.text); break;
    case 'audio':
      // Answered with how far ahead the sound is scheduled now, which the host paces its sound by.
      page.queueAudio(message.samples);
      link.send({ type: 'audioAhead', id: message.id, seconds: page.audioAhead() });
      break;
    case 'failed': failed(message.text); break;
  }
}
// The worker's script, the game or its WebAssembly failed to load, or the game failed while it ran.
function failed(what) {
  if (page.status === 'loading') page.refuse('vorth could not start: ' + what); else page.message('vorth stopped: ' + what);
}
const link = openLink(received, failed);
// For tests and the benchmark: the worker's figures ({ presents, sleeps, spans, gameDirectory }), and
// its game directory: page.fs('readdir', '/vorth'), and readFile, writeFile, unlink, exists.
// A question the worker could not answer rejects with its error.
page.stats = () => link.ask('stats');
page.fs = async (call, ...args) => {
  const { value, error } = await link.ask('fs', { call, args });
  if (error !== undefined) throw new Error(error);
  return value;
};
// A key event (or -2: the page lost the keyboard) for the host.
const sendEvent = (event) => link.send({ type: 'event', event });

// ---- The parts of the page ----
const layout = createLayout({ touch: () => touch, placed: (box) => display.placed(box) });
const fit = layout.fit;
const display = createScreen({ page, link, fit });
const sound = createSound({ fit, message: (text) => page.message(text) });
page.audioRate = sound.rate;
page.audioState = sound.state;  // for tests
page.audioAhead = sound.ahead;
page.queueAudio = sound.queue;
const keys = createKeys({ page, sendEvent, start, switchLook: display.switchLook, typed: () => touch.show(false) });
const touch = createTouch({ controlKey: keys.controlKey, shown: () => { fit(); overlay.touchChanged(); } });
watchGamepads({
  controlKey: keys.controlKey,
  used: () => {
    touch.show(false);
    if (page.status === 'ready') start();
  },
});
const overlay = createOverlay({ page, touchShown: () => touch.shown, fit, start });
if (matchMedia('(pointer: coarse)').matches) touch.show(true);
fit();

// For tests: the virtual moment (in seconds) the host has reached, told when it next looks at the page's
// events, as a snapshot asked for is taken (in a rewind: the moment it shows).
const clockWaits = new Map();
let clockAsked = 0;
page.clock = () => new Promise((resolve) => {
  clockWaits.set(++clockAsked, resolve);
  link.send({ type: 'requestClock', id: clockAsked });
});

page.keyTyped = (word) => { page.keysTyped.push(word); if (page.keysTyped.length > 64) page.keysTyped.shift(); };

// Hidden, the tab may be closed without another word: the host keeps the run now; and it sleeps until
// the tab is shown again.
document.addEventListener('visibilitychange', () => {
  sound.visibilityChanged(document.hidden);
  link.send({ type: 'visibility', hidden: document.hidden });
});

page.mark = overlay.mark;
// A tap (or a click) on the picture goes on from where a closed tab left off, as a key does.
addEventListener('pointerdown', (event) => {
  const box = layout.shownBox;
  if (page.marked !== 2 || page.status !== 'running' || !box) return;
  if (event.clientX < box.left || event.clientX >= box.left + box.width || event.clientY < box.top ||
      event.clientY >= box.top + box.height) return;
  const space = page.keyCodes.get('Space');
  sendEvent(space | 0x100);
  sendEvent(space);
});

// ---- Starting a session ----
function start() {
  if (page.status !== 'ready') return;
  sound.open();  // browsers allow sound only from a click or key
  page.status = 'running';
  overlay.started();
  startedAt = performance.now();
  link.send({ type: 'start', audioRate: page.audioRate() });
}
page.waitForStart = (ended) => {
  overlay.waitForStart(ended);
  if (page.readyMs === null) page.readyMs = performance.now() - loadStart;
};
page.sessionEnded = (status) => { page.sessionStatus = status; };
page.message = overlay.message;
page.refuse = overlay.refuse;

// ---- The page's buttons ----
document.getElementById('reset').addEventListener('click', askReset);
document.getElementById('fullscreen').addEventListener('click', async (event) => {
  event.target.blur();
  if (document.fullscreenElement) { document.exitFullscreen(); return; }
  try { await document.documentElement.requestFullscreen({ navigationUI: 'hide' }); } catch (e) { return; }
  // A phone turns to landscape where the browser lets a fullscreen page ask for it.
  try { await screen.orientation.lock('landscape'); } catch (e) { /* not offered here: any way up plays */ }
});

keepOffline({ running: () => page.status === 'running', message: page.message });

link.send({ type: 'init', address: location.href, reset: resetAsked, hidden: document.hidden, canvas: offscreen,
            look: crtOffscreen }, transfers);

const initial = new URLSearchParams(location.search).get('look') || stored(lookKey);
if (initial === 'crt') display.chooseLook('crt');
window.vorthPage = page;
