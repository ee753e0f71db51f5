// vorth-storage.js: what the page itself keeps in the browser's localStorage: the look chosen, and the
// player's request to forget the saved progress. (The game directory, the progress itself, is kept by the
// worker in IndexedDB.) Private modes and some embedded views offer no storage or throw on the mere look:
// then nothing is kept, and nothing fails.

export const lookKey = 'vorth-look';
const resetKey = 'vorth-reset-progress';

// The value kept under `key`, or null.
export function stored(key) {
  try { return localStorage.getItem(key); } catch (e) { return null; }
}
export function store(key, value) {
  try { localStorage.setItem(key, value); } catch (e) { /* no storage: kept for this visit only */ }
}
function forget(key) {
  try { localStorage.removeItem(key); } catch (e) { /* no storage: nothing to forget */ }
}

// ---- Reset: the worker forgets the saved progress when the page is next loaded ----
// The request is kept until the worker has forgotten it and written that back (it then waits for the
// start), so that a load that never got so far (a refused key script, a worker that could not be loaded,
// a reload too soon) leaves it for the next one.
export const resetAsked = stored(resetKey) !== null;
export function resetDone() { forget(resetKey); }
export function askReset() {
  if (!confirm('Forget the saved progress (the passed training mission) and start again?')) return;
  store(resetKey, '1');
  location.reload();
}
