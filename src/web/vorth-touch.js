// vorth-touch.js: the touch controls of a phone or tablet: the pad under the left thumb (eight
// directions), Fire and the small buttons under the right. They press and let go of keys as the keyboard
// does; vorth-layout.js places them beside the picture. Touch shows them, a key of the keyboard or a
// gamepad puts them away.

const root = document.getElementById('touch');
const pad = document.getElementById('pad');
const fire = document.getElementById('fire');

// The pad's eight sectors of 45 degrees, counter-clockwise from the right: the arrows and the keypad's
// diagonals. Within the dead zone in the middle no key is held.
const sectorKeys = ['ArrowRight', 'PageUp', 'ArrowUp', 'Home', 'ArrowLeft', 'End', 'ArrowDown', 'PageDown'];
const sectorGlyphs = ['\u25b6', '\u25e5', '\u25b2', '\u25e4', '\u25c0', '\u25e3', '\u25bc', '\u25e2'];
const deadZone = 0.25, deadZoneHeld = 0.2;  // of the pad's radius: to leave it, and to come back into it
const stickyDegrees = 5;  // a held sector holds this far past its border, so that a thumb there does not chatter
// The small buttons, a row for each group the program asks for together: the menu's Enter (and Esc, which
// leaves the mission), the speed question's F and S, the introduction's offer of Y or N, the mission's p
// (pause) and the window's rewind (Backspace, held), fast-forward (Tab, held) and slow motion (F9); a row
// has room for two.
const rows = [
  [['Enter', 'Enter', 'menu'], ['Escape', 'Esc', 'menu']],
  [['KeyF', 'F', 'speed'], ['KeyS', 'S', 'speed']],
  [['KeyY', 'Y', 'answer'], ['KeyN', 'N', 'answer']],
  [['KeyP', 'p', 'game'], ['Backspace', '\u25c0\u25c0', 'game']],
  [['F9', '\u25b6 slow', 'game'], ['Tab', '\u25b6\u25b6', 'game']],
];

function buzz() {
  try { if (navigator.vibrate && navigator.userActivation?.hasBeenActive !== false) navigator.vibrate(8); } catch (e) { /* none */ }
}

// The sector at (dx, dy) from the pad's centre, -1 in the dead zone; `held` is the sector held now.
function sectorAt(dx, dy, radius, held) {
  if (Math.hypot(dx, dy) < radius * (held >= 0 ? deadZoneHeld : deadZone)) return -1;
  const degrees = Math.atan2(-dy, dx) * 180 / Math.PI;
  if (held >= 0 && Math.abs(((degrees - held * 45) % 360 + 540) % 360 - 180) <= 22.5 + stickyDegrees) return held;
  return (Math.round(degrees / 45) + 8) % 8;
}

// `controlKey(code, down)` presses or lets go of a key; `shown()` is told when the controls come or go.
// The controls: { shown, pad, fire, buttons (rows of them), show(on) }.
export function createTouch({ controlKey, shown }) {
  const self = { shown: false, pad, fire };
  const glyphs = sectorGlyphs.map((glyph, sector) => {
    const span = document.createElement('span');
    span.textContent = glyph;
    const angle = sector * Math.PI / 4;
    span.style.left = 50 + 36 * Math.cos(angle) + '%';
    span.style.top = 50 - 36 * Math.sin(angle) + '%';
    pad.appendChild(span);
    return span;
  });
  self.buttons = rows.map((row) => row.map(([code, label, group]) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.tabIndex = -1;
    button.dataset.code = code;
    button.dataset.group = group;
    button.textContent = label;
    root.appendChild(button);
    return button;
  }));

  let padPointer = null, padSector = -1;
  function setSector(sector) {
    if (sector === padSector) return;
    // The thumb slid on: the old direction goes up before the new one goes down.
    if (padSector >= 0) { glyphs[padSector].classList.remove('held'); controlKey(sectorKeys[padSector], false); }
    padSector = sector;
    if (sector >= 0) { glyphs[sector].classList.add('held'); controlKey(sectorKeys[sector], true); buzz(); }
  }
  function readPad(event) {
    const box = pad.getBoundingClientRect(), radius = box.width / 2;
    setSector(sectorAt(event.clientX - box.left - radius, event.clientY - box.top - radius, radius, padSector));
  }
  pad.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    if (padPointer !== null) return;
    padPointer = event.pointerId;
    // The thumb keeps steering when it slides off the pad.
    pad.setPointerCapture(event.pointerId);
    readPad(event);
  });
  pad.addEventListener('pointermove', (event) => { if (event.pointerId === padPointer) readPad(event); });
  const padUp = (event) => {
    if (event && event.pointerId !== padPointer) return;
    padPointer = null;
    setSector(-1);
  };
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) pad.addEventListener(type, padUp);

  const buttonPointers = new Map();  // pointerId -> the button it holds down
  function buttonDown(event) {
    event.preventDefault();
    const button = event.currentTarget;
    if (buttonPointers.has(event.pointerId)) return;
    buttonPointers.set(event.pointerId, button);
    button.setPointerCapture(event.pointerId);
    button.classList.add('held');
    controlKey(button.dataset.code, true);
    buzz();
  }
  function buttonUp(event) {
    const button = buttonPointers.get(event.pointerId);
    if (!button) return;
    buttonPointers.delete(event.pointerId);
    if (![...buttonPointers.values()].includes(button)) button.classList.remove('held');
    controlKey(button.dataset.code, false);
  }
  for (const button of [fire, ...self.buttons.flat()]) {
    button.addEventListener('pointerdown', buttonDown);
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(type, buttonUp);
  }
  root.addEventListener('contextmenu', (event) => event.preventDefault());

  function releaseAll() {
    padUp();
    for (const pointer of [...buttonPointers.keys()]) buttonUp({ pointerId: pointer });
  }

  self.show = (on) => {
    if (on === self.shown) return;
    self.shown = on;
    root.hidden = !on;
    document.body.classList.toggle('touch', on);
    if (!on) releaseAll();
    shown();
  };

  // Touch shows the controls, as does a screen whose pointer is a finger.
  addEventListener('pointerdown', (event) => { if (event.pointerType === 'touch') self.show(true); }, true);
  addEventListener('touchstart', () => self.show(true), { capture: true, passive: true });
  return self;
}
