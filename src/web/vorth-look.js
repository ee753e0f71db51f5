// vorth-look.js: puts the rows of a picture that changed on a 2-D canvas, for the page and its worker
// alike (it knows no document): the sharp picture, and the CRT look, which the game's host draws
// (services/crt_look, the window's code) at the screen's own pixels. One global, vorthLook:
//   vorthLook.rowsOnCanvas(context, bands, width, rows, first, left)
'use strict';
var vorthLook = (() => {
  // Rows `width` pixels wide put on a 2-D canvas from row `first` down and column `left` (0: whole rows)
  // on, from `rows` (their RGBA bytes), as an image of just those: the browser converts the whole of an
  // image it is given, even with a dirty rectangle. `bands` keeps the images of the last few sizes for the
  // next puts of as many (a blinking bar). The sharp picture is put the same way.
  function rowsOnCanvas(context, bands, width, rows, first, left = 0) {
    const height = rows.length / (width * 4);
    if (height <= 0) return;
    const size = `${width}x${height}`;
    let band = bands.get(size);
    if (!band) {
      if (bands.size >= 4) bands.clear();
      bands.set(size, band = context.createImageData(width, height));
    }
    band.data.set(rows);
    context.putImageData(band, left, first);
  }

  return { rowsOnCanvas };
})();
