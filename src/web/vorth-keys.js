// vorth-keys.js: the keys the program gets: from the keyboard (a letter key as the letter the layout
// prints on it, every other key by its position, as on a US keyboard), and from the page's own controls
// (touch, gamepads), where one key may be held by several at once. They go to the worker as key events;
// the host there turns them into PC key words.

// `page` is vorthPage (the key codes the host registered, its status, what tests read); `sendEvent(event)`
// sends the host a key event (or -2: the page lost the keyboard); `start()` starts a session, which a key
// does too; `switchLook()` is F10's; `typed()` is told when the keyboard was used (the touch controls go).
export function createKeys({ page, sendEvent, start, switchLook, typed }) {
  const swallowed = new Set();  // keys that started the session: their release is not the program's

  function browserKey(event) {
    // The browser's own keys (fullscreen, developer tools, system shortcuts) stay the browser's.
    return event.metaKey || !page.keyCodes.has(event.code);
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
    if (page.status === 'ready' && down && !browserKey(event)) {
      event.preventDefault();
      swallowed.add(event.code);
      start();
      return;
    }
    if (browserKey(event)) return;
    event.preventDefault();
    if (down) typed();
    if (!down && swallowed.delete(event.code)) return;
    if (page.status !== 'running' || event.repeat) return;
    sendEvent(page.keyCodes.get(layoutCode(event, down)) | (down ? 0x100 : 0) |
              (event.getModifierState('NumLock') ? 0x200 : 0) |
              (event.getModifierState('CapsLock') ? 0x400 : 0));
  }
  addEventListener('keydown', onKey);
  addEventListener('keyup', onKey);
  addEventListener('blur', () => { sendEvent(-2); swallowed.clear(); letterKeys.clear(); });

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
