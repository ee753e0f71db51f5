// vorth-overlay.js: what the page says in words: the overlay over the picture ("Loading…", "click to
// start", that the session has ended, or why nothing is played), the note beside the picture (the host's
// messages), and the mark beside it while a rewind shows its steps, a run taken up waits for a key, or the
// game plays in slow motion or fast-forward.

const overlay = document.getElementById('overlay');
const overlayText = document.getElementById('overlay-text');
const note = document.getElementById('note');
const mark = document.getElementById('mark');

// The mark's texts, by what it shows: nothing (0), rewinding (1), paused until a key (2: where a closed tab
// left off, or the mission's own pause; 5 on a touch screen, where a tap on the picture goes on), slow
// motion (3), fast-forward (4).
export const markTexts = ['', '\u25c0\u25c0 rewinding', '\u275a\u275a paused: press a key', '\u25b6 slow motion',
                          '\u25b6\u25b6 fast-forward', '\u275a\u275a paused: tap the picture'];
const markTitles = ['vorth', 'vorth \u25c0\u25c0 rewinding', 'vorth (paused)', 'vorth \u25b6 slow motion',
                    'vorth \u25b6\u25b6 fast-forward'];

// `page` is vorthPage (its status and what tests read); `touchShown()` whether the touch controls show;
// `fit()` lays the page out again; `start()` starts a session.
export function createOverlay({ page, touchShown, fit, start }) {
  let sessionEnded = false;  // the overlay says that a session has ended
  overlay.addEventListener('click', start);
  const markText = (what, speed) =>
    what === 3 ? `${markTexts[3]} ${speed} %` : markTexts[what === 2 && touchShown() ? 5 : what] || '';

  const self = {
    showStartText() {
      if (page.status !== 'ready') return;
      const verb = touchShown() ? 'Tap' : 'Click';
      overlayText.textContent = sessionEnded ? `The session has ended. ${verb} to play again.` : `${verb} to start`;
    },
    // The program waits for the click or key that starts a session (`ended`: one has ended before).
    waitForStart(ended) {
      page.status = 'ready';
      sessionEnded = ended;
      self.showStartText();
      overlay.hidden = false;
    },
    started() { overlay.hidden = true; },
    // While the program loads: what emscripten says of it.
    loading(text) { if (page.status === 'loading') overlayText.textContent = text; },
    // Nothing is played (a key script that is not one, a game directory that cannot be made): the overlay
    // says why and stays.
    refuse(text) {
      page.status = 'refused';
      overlayText.textContent = text;
      overlay.classList.add('refused');
      overlay.hidden = false;
      console.warn('vorth: ' + text);
    },
    message(text) { note.textContent = text; fit(); console.warn('vorth: ' + text); },
    // The touch controls came or went: the words that name a key or a tap follow.
    touchChanged() {
      self.showStartText();
      mark.textContent = markText(page.marked, page.speed);
    },
    // The mark, and the speed of play in percent.
    mark(what, speed = 100) {
      page.marked = what;
      page.speed = speed;
      mark.textContent = markText(what, speed);
      mark.hidden = !markTexts[what];
      document.title = markTitles[what] || 'vorth';
    },
  };
  return self;
}
