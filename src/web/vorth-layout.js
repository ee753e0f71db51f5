// vorth-layout.js: where everything goes on the page. The canvas holds the display at its own size; CSS
// shows it at 4:3, letterboxed, as large as what must stand beside it leaves it: the page's buttons, its
// note and the mark, and the touch controls where they are shown. Nothing is ever placed on the picture.
import { markTexts } from './vorth-overlay.js';

const canvas = document.getElementById('screen');
const bar = document.getElementById('bar');
const note = document.getElementById('note');
const mark = document.getElementById('mark');

export function place(element, box) {
  element.style.left = box.left + 'px';
  element.style.top = box.top + 'px';
  if (box.width !== undefined) element.style.width = box.width + 'px';
  if (box.height !== undefined) element.style.height = box.height + 'px';
}
// The page less the display's notches and rounded corners (the #safe element's padding).
function safeArea() {
  const style = getComputedStyle(document.getElementById('safe'));
  const inset = (side) => parseFloat(style['padding' + side]) || 0;
  const left = inset('Left'), top = inset('Top');
  return { left, top, width: Math.max(0, innerWidth - left - inset('Right')),
           height: Math.max(0, innerHeight - top - inset('Bottom')) };
}
function letterbox(area, width) {
  return { left: area.left + (area.width - width) / 2, top: area.top + (area.height - width * 3 / 4) / 2,
           width, height: width * 3 / 4 };
}
const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
// The size an element takes at most `maxWidth` pixels wide (at the page's corner, where no edge of the
// page narrows it); the mark's with the longest of its texts, so that the room kept for it fits whichever
// it shows. The caller places it afterwards.
function measure(element, maxWidth) {
  place(element, { left: 0, top: 0 });
  element.style.maxWidth = Math.max(0, maxWidth) + 'px';
  if (element !== mark) {
    const box = element.getBoundingClientRect();
    return { width: box.width, height: box.height };
  }
  const { textContent, hidden } = mark;
  mark.style.visibility = 'hidden';
  mark.hidden = false;
  let width = 0, height = 0;
  for (const text of markTexts) {
    mark.textContent = text;
    const box = mark.getBoundingClientRect();
    width = Math.max(width, box.width);
    height = Math.max(height, box.height);
  }
  mark.textContent = textContent;
  mark.hidden = hidden;
  mark.style.visibility = '';
  return { width, height };
}
function barShape(direction) {
  bar.style.flexDirection = direction;
  bar.style.flexWrap = direction === 'row' ? 'wrap' : 'nowrap';
}

// Without the touch controls: the picture as large as the page's own buttons, note and mark leave it.
// Either the buttons stand in a column at the foot of the right margin, the mark at the head of the left
// one and the note at its foot; or they share a band below the picture, the buttons on its right and the
// mark above the note on its left. The picture stays in the middle of the page while its margins have
// room for them, and moves up or shrinks just enough where they have not (a page of the picture's shape).
function deskLayout() {
  const width = innerWidth, height = innerHeight, gap = 6;
  bar.style.width = '';
  const full = { left: 0, top: 0, width, height };
  const noteSize = (maxWidth) => (note.textContent ? measure(note, maxWidth) : { width: 0, height: 0 });

  barShape('column');
  const column = measure(bar, width).width + 2 * gap;
  const columnHeight = bar.getBoundingClientRect().height + 2 * gap;
  const sideWidth = columnHeight <= height ? Math.max(0, Math.min(width - 2 * column, height * 4 / 3)) : 0;

  barShape('row');
  const row = measure(bar, width - 2 * gap);
  // The mark and the note beside the buttons where that leaves them a line of some length, above them otherwise.
  const stacked = width - row.width - 3 * gap < 160;
  const groupWidth = stacked ? width - 2 * gap : width - row.width - 3 * gap;
  const markSize = measure(mark, groupWidth), noteBox = noteSize(groupWidth);
  const group = markSize.height + (noteBox.height ? gap + noteBox.height : 0);
  const band = (stacked ? row.height + gap + group : Math.max(row.height, group)) + 2 * gap;
  const bandWidth = Math.max(0, Math.min(width, (height - band) * 4 / 3));

  if (sideWidth > bandWidth) {
    const picture = letterbox(full, sideWidth);
    barShape('column');
    measure(bar, column);
    place(bar, { left: width - column + gap, top: height - columnHeight + gap });
    const margin = picture.left - 2 * gap;
    measure(mark, margin);
    place(mark, { left: gap, top: gap });
    place(note, { left: gap, top: height - gap - noteSize(margin).height });
    return picture;
  }
  const picture = letterbox(full, bandWidth);
  picture.top = Math.max(0, Math.min(picture.top, height - band - picture.height));
  place(bar, { left: width - gap - row.width, top: height - gap - row.height });
  const groupTop = stacked ? height - band + gap : height - gap - group;
  place(mark, { left: gap, top: groupTop });
  place(note, { left: gap, top: groupTop + markSize.height + gap });
  return picture;
}

// Touch targets are a thumb's size: at least kTarget CSS pixels either way, kGap apart; the page's own
// buttons at least kBarButton wide, two to a row.
const kTarget = 44, kGap = 8, kBarButton = 52, kPadLeast = 96;

// With the touch controls: the picture and the two margins for them, in the safe area, the picture as
// large as the controls leave it at their least: in landscape between the margins (the pad on the left,
// the buttons on the right), in portrait above the band they share; whichever gives the larger picture.
// The controls then grow into the room left, up to their size for the screen. `rows`: the rows of small
// buttons.
function touchLayout(area, rows) {
  const short = Math.min(area.width, area.height);
  const gap = kGap;
  const key = clamp(Math.round(short * 0.11), kTarget, 56);
  const padMost = clamp(Math.round(short * 0.36), kPadLeast, 220);
  const gridHeight = rows * key + (rows - 1) * gap;
  const column = Math.max(kPadLeast, 2 * key + gap, 2 * kBarButton + gap) + 2 * gap;
  const band = Math.max(padMost, gridHeight + gap + Math.round(padMost * 0.7)) + 2 * gap;
  const wideWidth = Math.max(0, Math.min(area.width - 2 * column, area.height * 4 / 3));
  const tallWidth = Math.max(0, Math.min(area.width, (area.height - band) * 4 / 3));
  const margin = wideWidth >= tallWidth ? (area.width - wideWidth) / 2 - 2 * gap : area.width / 2 - 2 * gap;
  const padSize = Math.max(kPadLeast, Math.min(padMost, margin));
  const fireSize = Math.max(kTarget, Math.round(padSize * 0.7));
  const sizes = { gap, key, padSize, fireSize };
  if (wideWidth >= tallWidth) {
    const picture = letterbox(area, wideWidth);
    const right = picture.left + picture.width;
    return { ...sizes, wide: true, picture,
             left: { left: area.left, top: area.top, width: picture.left - area.left, height: area.height },
             right: { left: right, top: area.top, width: area.left + area.width - right, height: area.height } };
  }
  const picture = { left: area.left + (area.width - tallWidth) / 2, top: area.top, width: tallWidth,
                    height: tallWidth * 3 / 4 };
  const top = picture.top + picture.height, height = area.top + area.height - top, half = area.width / 2;
  return { ...sizes, wide: false, picture,
           left: { left: area.left, top, width: half, height },
           right: { left: area.left + half, top, width: area.width - half, height } };
}

// The touch controls (`touch`: its pad, Fire and the rows of small buttons) and the page's own buttons in
// the margins of `layout`.
function placeTouch(layout, { pad, fire, buttons }) {
  const { left, right, gap, key } = layout;
  // The page's own buttons, two to a row, its note and the mark at the top of the left margin, the pad
  // below them.
  const width = left.width - 2 * gap;
  bar.style.width = width + 'px';
  measure(bar, width);
  place(bar, { left: left.left + gap, top: left.top + gap });
  let top = bar.getBoundingClientRect().bottom + gap;
  const noteHeight = note.textContent ? measure(note, width).height + gap : 0;
  place(note, { left: left.left + gap, top });
  top += noteHeight;
  const markHeight = measure(mark, width).height + gap;
  place(mark, { left: left.left + gap, top });
  top += markHeight;
  const bottom = left.top + left.height - gap;
  const padSize = Math.max(0, Math.min(layout.padSize, left.width - 2 * gap, bottom - top));
  // Low in the margin, where the thumb rests; at the bottom of the band in portrait, beside Fire.
  place(pad, { left: left.left + (left.width - padSize) / 2,
               top: top + (bottom - top - padSize) * (layout.wide ? 0.7 : 1), width: padSize, height: padSize });
  // Fire at the bottom of the right margin; the small buttons at its top in landscape, just above
  // Fire in portrait.
  const gridWidth = 2 * key + gap, gridHeight = buttons.length * key + (buttons.length - 1) * gap;
  const fireSize = Math.max(kTarget, Math.min(layout.fireSize, right.width - 2 * gap, right.height - gridHeight - 3 * gap));
  const fireTop = right.top + right.height - gap - fireSize;
  const centre = right.left + right.width / 2;
  place(fire, { left: centre - fireSize / 2, top: fireTop, width: fireSize, height: fireSize });
  const gridTop = layout.wide ? right.top + gap : fireTop - gap - gridHeight;
  buttons.forEach((row, r) => row.forEach((button, c) => {
    place(button, { left: centre - gridWidth / 2 + c * (key + gap), top: gridTop + r * (key + gap),
                    width: key, height: key });
  }));
}

// `touch()` is the touch controls ({ shown, pad, fire, buttons }); `placed(box)` is told where the picture
// went, for the CRT look over it. fit() lays the page out, as it is now; it runs again at every resize.
export function createLayout({ touch, placed }) {
  const self = {
    shownBox: null,  // where fit() last put the picture
    fit() {
      const controls = touch();
      let picture;
      if (controls.shown) {
        const layout = touchLayout(safeArea(), controls.buttons.length);
        picture = layout.picture;
        placeTouch(layout, controls);
      } else {
        picture = deskLayout();
      }
      place(canvas, picture);
      self.shownBox = picture;
      placed(picture);
    },
  };
  addEventListener('resize', self.fit);
  return self;
}
