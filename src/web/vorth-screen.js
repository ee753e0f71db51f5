// vorth-screen.js: the picture on the page and its look: the sharp canvas, or the CRT picture, which the
// game's host draws (services/crt_look, as the window does) at the screen's own pixels. Where the browser
// lets the page hand its canvases over, the worker puts both on them; else the page puts the rows the
// worker sends (vorth-look.js). Also the tests' ways to look at them: snapshots, the picture, the CRT
// canvas.
import { place } from './vorth-layout.js';
import { lookKey, store } from './vorth-storage.js';

const canvas = document.getElementById('screen');
const crtCanvas = document.getElementById('crt');
const lookButton = document.getElementById('look');
// The worker draws into the canvas where the browser lets the page hand it over; else the page draws the
// rows the worker sends.
export const offscreen = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : null;
// The CRT look's canvas goes to the worker with the picture's; else the page puts on it the rows of the
// look that the worker sends.
export const crtOffscreen = offscreen ? crtCanvas.transferControlToOffscreen() : null;
// What goes to the worker with its first message.
export const transfers = offscreen ? [offscreen, crtOffscreen] : [];
const context = offscreen ? null : canvas.getContext('2d', { alpha: false });
const crtContext = offscreen ? null : crtCanvas.getContext('2d', { alpha: false });

// `page` is vorthPage (what tests read and call); `link` the worker's ({ send, ask }); `fit()` lays the
// page out again.
export function createScreen({ page, link, fit }) {
  const { send, ask } = link;
  let look = 'sharp';
  let image = null;         // the whole picture, as the worker sent it (for tests, or to draw)
  const bands = new Map();  // images of a few heights of full-width rows, by height, for presents
  const crtBands = new Map();
  let crtStill = false;     // nothing glows in what the page put on the CRT canvas last
  let crtSize = '';         // the size the worker was told to draw the CRT look at

  // The CRT picture over the box of the sharp one, drawn at whole pixels of the screen; the worker is told
  // the size to draw at.
  function placeCrt(box) {
    const ratio = devicePixelRatio;
    const left = Math.round(box.left * ratio), top = Math.round(box.top * ratio);
    const w = Math.max(1, Math.round(box.width * ratio)), h = Math.max(1, Math.round(box.height * ratio));
    place(crtCanvas, { left: left / ratio, top: top / ratio, width: w / ratio, height: h / ratio });
    if (crtSize === `${w}x${h}`) return;
    crtSize = `${w}x${h}`;
    send({ type: 'crtSize', width: w, height: h });
  }
  function chooseLook(next) {
    look = next === 'crt' ? 'crt' : 'sharp';
    send({ type: 'look', look });
    canvas.hidden = look === 'crt';
    crtCanvas.hidden = look !== 'crt';
    lookButton.textContent = look === 'crt' ? 'Look: CRT' : 'Look: sharp';
    fit();
    store(lookKey, look);
  }
  function switchLook() { chooseLook(look === 'crt' ? 'sharp' : 'crt'); }
  lookButton.addEventListener('click', () => { lookButton.blur(); switchLook(); });

  // Snapshots come from the worker, taken there (a picture the page draws itself is read here).
  const snapshotWaits = new Map();  // name -> what resolves the tests' waits for it

  const self = {
    chooseLook,
    switchLook,
    // The picture was placed at `box`: the CRT look goes over it.
    placed(box) { placeCrt(box); },
    // The rows [first, end) of the picture that the worker sent: kept for tests, and drawn where the
    // worker does not draw the canvas itself (only those rows: vorthLook.rowsOnCanvas).
    rowsCame({ width, height, first, rows }) {
      if (!image || image.width !== width || image.height !== height) {
        image = new ImageData(width, height);
        bands.clear();
        if (context) { canvas.width = width; canvas.height = height; }
      }
      image.data.set(rows, first * width * 4);
      if (context) vorthLook.rowsOnCanvas(context, bands, width, rows, first);
    },
    // Rows of the CRT look, where the worker does not draw its canvas itself.
    crtRowsCame({ width, height, left, right, first, rows, still }) {
      crtStill = still;
      if (crtCanvas.width !== width || crtCanvas.height !== height) {
        crtCanvas.width = width;
        crtCanvas.height = height;
        crtBands.clear();
      }
      vorthLook.rowsOnCanvas(crtContext, crtBands, right - left, rows, first, left);
    },
    snapshotCame({ name, at, width, height, data }) {
      if (!data) {
        const shot = context.getImageData(0, 0, canvas.width, canvas.height);
        ({ width, height, data } = shot);
      }
      page.snaps[name] = { width, height, data, at };
      const waits = snapshotWaits.get(name) || [];
      snapshotWaits.delete(name);
      for (const resolve of waits) resolve();
    },
  };

  // For tests: what the sharp canvas shows now, once it is in snaps.
  page.snapshot = (name) => new Promise((resolve) => {
    snapshotWaits.set(name, [...(snapshotWaits.get(name) || []), resolve]);
    send({ type: 'snapshotNow', name });
  });
  // A test asks for a snapshot now: the host takes it at the virtual time it reaches the request, and
  // leaves the record of the keys so far in keyRecord.
  page.keyRecord = '';
  page.requestSnapshot = (name) => send({ type: 'requestSnapshot', name });
  page.look = () => look;
  page.setLook = chooseLook;
  // For tests: what the CRT canvas shows now, into snaps (a promise, as the worker answers), and the sharp
  // picture of the same moment as NAME_sharp; true when nothing glows in it (it is the look of the display
  // alone).
  page.crtSnapshot = async (name) => {
    let shot = null;
    if (crtOffscreen) {
      shot = await ask('look', { call: 'read' });
    } else if (crtCanvas.width && image) {
      const { width, height, data } = crtContext.getImageData(0, 0, crtCanvas.width, crtCanvas.height);
      shot = { width, height, data, still: crtStill,
               sharp: { width: image.width, height: image.height, data: image.data.slice() } };
    }
    if (!shot) return false;
    page.snaps[name] = { width: shot.width, height: shot.height, data: shot.data };
    page.snaps[name + '_sharp'] = shot.sharp;
    return shot.still;
  };
  // The picture as the worker has it now, for tests ({ width, height, data }).
  page.picture = () => (offscreen ? ask('picture') : Promise.resolve(image));
  return self;
}
