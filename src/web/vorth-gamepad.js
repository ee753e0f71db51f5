// vorth-gamepad.js: gamepads in the browser's standard mapping, read on every display frame while one is
// connected (and not at all while none is). Their buttons and directions press and let go of keys, as
// gamepadMap says; a button pressed starts a session as a key does.

// The d-pad and the left stick give the arrows and the diagonals Home, PgUp, End, PgDn; A is Space, B Esc,
// Start Enter, Back S, and Y and X answer Y and N; the right shoulder is p (pause), the right trigger F
// (full speed); the left shoulder rewinds, as Backspace; the left trigger is fast-forward while pulled (Tab)
// and the left stick's click slow motion (F9). This is services/gamepad_map.h: a test holds it to that table.
export const gamepadMap = {
  // [button of the standard mapping, KeyboardEvent.code of the key it presses]
  buttons: [[0, 'Space'], [1, 'Escape'], [9, 'Enter'], [8, 'KeyS'], [3, 'KeyY'], [2, 'KeyN'], [5, 'KeyP'],
            [7, 'KeyF'], [4, 'Backspace'], [6, 'Tab'], [10, 'F9']],
  // The d-pad's buttons and the left stick's axes.
  dpad: { up: 12, down: 13, left: 14, right: 15 },
  stick: { x: 0, y: 1 },
  // The key of each direction, by [y + 1][x + 1] (y down, x right; the middle is none).
  directions: [['Home', 'ArrowUp', 'PageUp'], ['ArrowLeft', null, 'ArrowRight'], ['End', 'ArrowDown', 'PageDown']],
};

// The stick counts as pushed beyond half its travel and as back within 0.37 of it, so that a stick
// resting near the edge does not chatter.
const stickPushed = 0.5, stickReleased = 0.37;
const stick = (value, was) => {
  const limit = was !== 0 ? stickReleased : stickPushed;
  return value >= limit ? 1 : value <= -limit ? -1 : 0;
};

// `controlKey(code, down)` presses or lets go of a key; `used()` is told when a gamepad pressed something.
export function watchGamepads({ controlKey, used: onUsed }) {
  const states = new Map();  // gamepad index -> { held: Set of codes, direction, x, y }
  let frame = 0;
  function forget(index) {
    const state = states.get(index);
    if (!state) return;
    states.delete(index);
    for (const code of state.held) controlKey(code, false);
    if (state.direction) controlKey(state.direction, false);
  }
  function read(pad) {
    let state = states.get(pad.index);
    if (!state) states.set(pad.index, state = { held: new Set(), direction: null, x: 0, y: 0 });
    const pressed = (button) => (pad.buttons[button] && pad.buttons[button].pressed ? 1 : 0);
    let used = false;
    for (const [button, code] of gamepadMap.buttons) {
      const down = pressed(button) === 1;
      if (down === state.held.has(code)) continue;
      if (down) { state.held.add(code); used = true; } else { state.held.delete(code); }
      controlKey(code, down);
    }
    state.x = stick(pad.axes[gamepadMap.stick.x] || 0, state.x);
    state.y = stick(pad.axes[gamepadMap.stick.y] || 0, state.y);
    const { up, down, left, right } = gamepadMap.dpad;
    let x = pressed(right) - pressed(left), y = pressed(down) - pressed(up);
    if (x === 0 && y === 0) { x = state.x; y = state.y; }
    const code = gamepadMap.directions[y + 1][x + 1];
    if (code !== state.direction) {
      if (state.direction) controlKey(state.direction, false);
      if (code) { controlKey(code, true); used = true; }
      state.direction = code;
    }
    return used;
  }
  function poll() {
    frame = 0;
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    let used = false, connected = false;
    for (const pad of pads) {
      if (!pad || !pad.connected) continue;
      connected = true;
      used = read(pad) || used;
    }
    for (const index of [...states.keys()]) if (!pads[index] || !pads[index].connected) forget(index);
    if (used) onUsed();
    // No gamepad, no polling: the page costs nothing for them until one is plugged in.
    if (connected) frame = requestAnimationFrame(poll);
  }
  const watch = () => { if (!frame) frame = requestAnimationFrame(poll); };
  addEventListener('gamepadconnected', watch);
  addEventListener('gamepaddisconnected', (event) => { if (event.gamepad) forget(event.gamepad.index); watch(); });
  if (navigator.getGamepads && Array.from(navigator.getGamepads()).some((pad) => pad && pad.connected)) watch();
}
