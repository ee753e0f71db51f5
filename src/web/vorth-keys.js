// vorth-keys.js: the keys the program gets: from the keyboard (a letter key as the letter the layout
// prints on it, every other key by its position, as on a US keyboard), and from the page's own controls
// (touch, gamepads), where one key may be held by several at once. They go to the worker as key events;
// the host there turns them into PC key words. The page takes only the keys the game reads: the browser
// keeps its own (below).

// Keys that are the browser's however they are pressed: the function keys but F9 and F10 (slow motion and
// the look, as in the window) and the context menu's key.
const browserCodes = new Set(['F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F11', 'F12', 'ContextMenu']);
const modifierCodes = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight']);
// A key pressed with Ctrl, Alt, AltGr or Meta held is the browser's (reload, zoom, find, copy, back and
// forward, its menus), but Ctrl+E, which the game reads; the modifier keys themselves are the program's.
function browserCombination(event) {
  if (event.metaKey || event.getModifierState('AltGraph')) return true;
  // Tab held is fast-forward; Shift+Tab moves the keyboard's focus to the page's buttons.
  if (event.code === 'Tab' && !event.ctrlKey && !event.altKey) return event.shiftKey;
  if (modifierCodes.has(event.code) || !(event.ctrlKey || event.altKey)) return false;
  return !(event.ctrlKey && !event.altKey && !event.shiftKey && /^e$/i.test(event.key));
}

// `page` is vorthPage (the key codes the host registered, its status, what tests read); `sendEvent(event)`
// sends the host a key event (or -2: the page lost the keyboard); `start()` starts a session, which a key
// does too; `switchLook()` is F10's; `typed()` is told when the keyboard was used (the touch controls go).
export function createKeys({ page, sendEvent, start, switchLook, typed }) {
  const swallowed = new Set();  // keys that started the session: their release is not the program's
  const taken = new Set();      // keys whose press the page took: their release is the page's too

  // Whether a key goes to the browser: decided when it goes down (its release goes where its press went);
  // Enter and Space on a page's button that has the keyboard focus press that button.
  function browserKey(event, down) {
    if (!down) return !taken.has(event.code);
    if (!page.keyCodes.has(event.code) || browserCodes.has(event.code) || browserCombination(event)) return true;
    const focused = document.activeElement;
    return (event.code === 'Enter' || event.code === 'Space') && focused instanceof HTMLButtonElement;
  }
  // The key a letter key went down as, so that it lets go of the same key (a layout switched meanwhile).
  const letterKeys = new Map();  // KeyboardEvent.code -> the code of the letter it typed
  function layoutCode(event, down) {
    if (!down) {
      const pressed = letterKeys.get(event.code);
      letterKeys.delete(event.code);
      return pressed || event.code;
    }
    // A German keyboard's key marked Y sits at the US Z's place: code KeyZ, key y (Y with Shift).
    const letter = /^[a-z]$/i.test(event.key) ? 'Key' + event.key.toUpperCase() : null;
    if (!letter) return event.code;
    letterKeys.set(event.code, letter);
    return letter;
  }
  function onKey(event) {
    const down = event.type === 'keydown';
    // F10 switches the look, as in the window; the program never sees it.
    if (event.code === 'F10' && !event.metaKey && !event.ctrlKey && !event.altKey) {
      event.preventDefault();
      if (down && !event.repeat) switchLook();
      return;
    }
    if (browserKey(event, down)) return;
    event.preventDefault();
    if (down) taken.add(event.code); else taken.delete(event.code);
    if (page.status === 'ready' && down) {
      swallowed.add(event.code);
      start();
      return;
    }
    if (down) typed();
    if (!down && swallowed.delete(event.code)) return;
    if (page.status !== 'running' || event.repeat) return;
    sendEvent(page.keyCodes.get(layoutCode(event, down)) | (down ? 0x100 : 0) |
              (event.getModifierState('NumLock') ? 0x200 : 0) |
              (event.getModifierState('CapsLock') ? 0x400 : 0));
  }
  addEventListener('keydown', onKey);
  addEventListener('keyup', onKey);
  addEventListener('blur', () => { sendEvent(-2); swallowed.clear(); taken.clear(); letterKeys.clear(); });

  const heldBy = new Map();  // KeyboardEvent.code -> how many controls hold it down
  page.controlKeys = [];     // what the controls pressed (+code) and let go (-code), for tests
  return {
    // A key pressed (down) or let go by one of the page's controls.
    controlKey(code, down) {
      const count = heldBy.get(code) || 0;
      if (!down && count === 0) return;
      if (down ? count > 0 : count > 1) { heldBy.set(code, count + (down ? 1 : -1)); return; }
      if (down) heldBy.set(code, 1); else heldBy.delete(code);
      page.controlKeys.push((down ? '+' : '-') + code);
      if (page.controlKeys.length > 256) page.controlKeys.shift();
      if (page.status !== 'running') return;
      // With the lock states off: the letters are lower case, so that p pauses (capital P steers down).
      sendEvent(page.keyCodes.get(code) | (down ? 0x100 : 0));
    },
  };
}
