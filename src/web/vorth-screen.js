// vorth-screen.js: the picture on the page and its look: the sharp canvas, or the CRT picture drawn from
// it (by vorth-look.js). Where the browser lets the page hand its canvases over, the worker draws both
// into them; else the page draws the rows the worker sends, and the CRT look from them. Also the tests'
// ways to look at them: snapshots, the picture, the CRT look's renderer and its fade.
import { place } from './vorth-layout.js';
import { lookKey, store } from './vorth-storage.js';

const canvas = document.getElementById('screen');
const crtCanvas = document.getElementById('crt');
const lookButton = document.getElementById('look');
const layersElement = document.getElementById('crt-layers');
const layerElements = ['crt-beam', 'crt-glow', 'crt-lines'].map((id) => document.getElementById(id));
// The worker draws into the canvas where the browser lets the page hand it over; else the page draws the
// rows the worker sends.
export const offscreen = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : null;
// The CRT look's canvases go to the worker with the picture's, which draws the look too; else the page
// draws it from the rows the worker sends.
export const crtOffscreen = offscreen ? {
  webgl: crtCanvas.transferControlToOffscreen(),
  beam: layerElements[0].transferControlToOffscreen(),
  glow: layerElements[1].transferControlToOffscreen(),
} : null;
// What goes to the worker with its first message.
export const transfers = offscreen ? [offscreen, crtOffscreen.webgl, crtOffscreen.beam, crtOffscreen.glow] : [];
const context = offscreen ? null : canvas.getContext('2d', { alpha: false });
// How the address asks for the CRT look to be drawn: ?crt=webgl takes WebGL even in software, ?crt=2d never.
const wanted = () => new URLSearchParams(location.search).get('crt');

// `page` is vorthPage (what tests read and call); `link` the worker's ({ send, ask }); `fit()` lays the
// page out again; `shownBox()` where the picture is now.
export function createScreen({ page, link, fit, shownBox }) {
  const { send, ask } = link;
  let crt = null;        // the CRT look's renderer where the page draws it, made when the look is first chosen
  let crtShown = null;   // the kind of renderer drawing the CRT look ('webgl', '2d'), once there is one
  let look = 'sharp';
  let image = null;         // the whole picture, as the worker sent it (for the CRT look, or to draw)
  const bands = new Map();  // images of a few heights of full-width rows, by height, for presents
  let crtElement = null;  // what shows the CRT picture: the WebGL canvas or the layers
  let linesUrl = null;    // the lines layer's image
  let framesBefore = 0;   // frames drawn by CRT renderers that a test replaced

  function webGlCrt(evenInSoftware) {
    const made = vorthLook.webgl(crtCanvas, evenInSoftware);
    if (made) crtElement = crtCanvas;
    return made;
  }
  // The lines layer's image, made by the renderer at each new size.
  function showLines(blob) {
    if (linesUrl) URL.revokeObjectURL(linesUrl);
    layerElements[2].src = linesUrl = URL.createObjectURL(blob);
  }
  function layersCrt() {
    const [beamCanvas, glowCanvas] = layerElements;
    crtElement = layersElement;
    return vorthLook.layers(beamCanvas, glowCanvas, showLines);
  }
  // The CRT picture over the box of the sharp one, drawn at the screen's own pixels; the layers at whole
  // pixels of the screen, so that each row of the lines layer is one row of the screen.
  // Where the worker draws the look, both are placed and the worker told the size to draw at.
  function placeCrt(box) {
    const ratio = devicePixelRatio;
    const w = Math.max(1, Math.round(box.width * ratio)), h = Math.max(1, Math.round(box.height * ratio));
    if (crtElement === crtCanvas || crtOffscreen) place(crtCanvas, box);
    if (crtElement === layersElement || crtOffscreen) {
      const left = Math.round(box.left * ratio), top = Math.round(box.top * ratio);
      place(layersElement, { left: left / ratio, top: top / ratio, width: w / ratio, height: h / ratio });
      for (const layer of layerElements) place(layer, { left: 0, top: 0, width: w / ratio, height: h / ratio });
    }
    if (crtOffscreen) send({ type: 'crtSize', width: w, height: h }); else crt.resize(w, h);
  }
  // The CRT look as the worker draws it: the element of the renderer it made shown in place of the sharp
  // canvas (which stays until the worker has made one).
  function showWorkerLook() {
    const shown = look === 'crt' ? crtShown : null;
    canvas.hidden = shown !== null;
    crtCanvas.hidden = shown !== 'webgl';
    layersElement.hidden = shown !== '2d';
  }
  function chooseLook(next) {
    look = next === 'crt' ? 'crt' : 'sharp';
    if (crtOffscreen) {
      send({ type: 'look', look, wanted: wanted() });
      showWorkerLook();
    } else if (look === 'crt' && !crt) {
      const how = wanted();
      crt = (how !== '2d' && webGlCrt(how === 'webgl')) || layersCrt();
      if (shownBox()) placeCrt(shownBox());
    }
    if (!crtOffscreen) {
      canvas.hidden = look === 'crt';
      if (crt) crtElement.hidden = look !== 'crt';
    }
    lookButton.textContent = look === 'crt' ? 'Look: CRT' : 'Look: sharp';
    fit();
    store(lookKey, look);
    if (look === 'crt' && crt && image) crt.changed(image, true);
  }
  function switchLook() { chooseLook(look === 'crt' ? 'sharp' : 'crt'); }
  lookButton.addEventListener('click', () => { lookButton.blur(); switchLook(); });

  // Snapshots come from the worker, taken there (a picture the page draws itself is read here).
  const snapshotWaits = new Map();  // name -> what resolves the tests' waits for it

  const self = {
    chooseLook,
    switchLook,
    // The picture was placed at `box`: the CRT look goes over it.
    placed(box) { if (crt || crtOffscreen) placeCrt(box); },
    // The rows [first, end) of the picture that the worker sent: kept for the CRT look, and drawn where
    // the worker does not draw the canvas itself (only those rows: vorthLook.rowsOnCanvas).
    rowsCame({ width, height, first, end, rows }) {
      if (!image || image.width !== width || image.height !== height) {
        image = new ImageData(width, height);
        bands.clear();
        if (context) { canvas.width = width; canvas.height = height; }
      }
      image.data.set(rows, first * width * 4);
      if (context) vorthLook.rowsOnCanvas(context, bands, width, rows, first);
      if (crt && look === 'crt') crt.changed(image, false, first, end);
    },
    // The worker made a renderer of the CRT look, of this kind.
    lookMade(kind) { crtShown = kind; showWorkerLook(); },
    showLines,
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
  // For tests (each a promise, as the worker answers): the kind of renderer; the CRT look's fade run by
  // the test's clock instead of the display's refresh, and stepped; what it shows, into snaps.
  const askLook = (call, details) => ask('look', { call, ...details });
  page.crtKind = () => (crtOffscreen ? askLook('kind') : Promise.resolve(crt ? crt.kind : null));
  page.crtManualClock = () => (crtOffscreen ? askLook('manual') : Promise.resolve(crt && crt.manual()));
  page.crtAdvance = (ms) => (crtOffscreen ? askLook('advance', { ms }) : Promise.resolve(crt && crt.advance(ms)));
  page.crtSnapshot = async (name) => {
    const shot = crtOffscreen ? await askLook('read') : crt && crt.read();
    if (shot) page.snaps[name] = shot;
  };
  // For tests: at the next change of the picture that turns the area `box` lit (or dark), drawn whole,
  // the worker takes `steps` in the same task: [ms, name], ms the fade's step ('fresh': the look chosen
  // afresh), name a snapshot of the CRT look (or 'sharp': of the picture). True when it did.
  page.crtAtChange = (box, lit, steps) => askLook('atChange', { box, lit, steps });
  // The picture as the worker has it now, for tests ({ width, height, data }).
  page.picture = () => (offscreen ? ask('picture') : Promise.resolve(image));
  // Frames the CRT look drew at the refresh (where the page draws it; the worker's are in stats()).
  Object.defineProperty(page, 'crtFrames', { enumerable: true, get: () => framesBefore + (crt ? crt.frames : 0) });
  // For tests: the look drawn by the compositor's layers from here on, even where WebGL drew it.
  page.crtLayers = async () => {
    if (crtOffscreen) {
      await askLook('layers');
      chooseLook(look);
      return;
    }
    if (crt) {
      crtElement.hidden = true;
      framesBefore += crt.frames;
    }
    crt = layersCrt();
    if (shownBox()) placeCrt(shownBox());
    chooseLook(look);
  };
  return self;
}
