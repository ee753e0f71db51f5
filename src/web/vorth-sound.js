// vorth-sound.js: the page's sound. The worker sends the speaker's samples in batches; they are scheduled
// back to back on a Web Audio context's clock, through a gain node that the Sound button mutes. A context
// with nothing left to play goes to sleep a second later (a running context keeps the tab busy even in
// silence); the next sound wakes it, its samples kept until it runs.

const audioIdleSeconds = 1;
const soundButton = document.getElementById('sound');

// `fit()` lays the page out again (the button's text changes its width); `message(text)` shows a note.
export function createSound({ fit, message }) {
  let audio = null, gain = null, nextTime = 0, muted = false;
  let asleep = false, waking = null, idleTimer = 0;
  const waiting = [];  // samples that came while the context was waking, and their length in seconds
  let waitingSeconds = 0;
  let wakingSince = 0;  // when the context was asked to wake (performance.now())
  const wokenFor = () => (performance.now() - wakingSince) / 1000;

  function armIdle() {
    clearTimeout(idleTimer);
    const playing = Math.max(0, nextTime - audio.currentTime);
    idleTimer = setTimeout(() => {
      if (audio.state !== 'running' || waking) return;
      if (nextTime > audio.currentTime) { armIdle(); return; }
      asleep = true;
      audio.suspend();
    }, (playing + audioIdleSeconds) * 1000);
  }
  function schedule(samples) {
    const buffer = audio.createBuffer(1, samples.length, audio.sampleRate);
    const channel = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; ++i) channel[i] = samples[i] / 32768;
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(gain);
    nextTime = Math.max(nextTime, audio.currentTime);
    source.start(nextTime);
    nextTime += buffer.duration;
    armIdle();
  }
  function keepWhileWaking(samples) {
    waiting.push(samples.slice());
    waitingSeconds += samples.length / audio.sampleRate;
  }

  const self = {
    // Opens the context, or resumes it: browsers allow sound only from a click or key.
    open() {
      if (audio) { if (!asleep) audio.resume(); return; }
      const AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      try {
        audio = new AudioContext({ latencyHint: 'interactive' });
        gain = audio.createGain();
        gain.gain.value = muted ? 0 : 1;
        gain.connect(audio.destination);
        armIdle();
        // A context that never runs (no audio output: Firefox without a sound server keeps it suspended
        // however often it is woken) plays nothing: the game plays on, and a note says why it is silent.
        setTimeout(() => {
          if (audio.state === 'running' || asleep || document.hidden) return;
          const note = document.getElementById('note').textContent;
          message((note ? note + ' ' : '') + 'The sound cannot start: the browser has no audio output.');
        }, 3000);
      } catch (e) {
        audio = null;
      }
    },
    rate: () => (audio ? audio.sampleRate : 0),
    state: () => (audio ? audio.state : 'none'),
    // How far ahead the sound is scheduled, in seconds. A context that is not running (hidden tab, or
    // not yet allowed) plays nothing: its sound is dropped.
    ahead() {
      if (!audio) return 0;
      if (waking) return Math.max(0, waitingSeconds - wokenFor());
      return audio.state === 'running' ? Math.max(0, nextTime - audio.currentTime) : 0;
    },
    queue(samples) {
      if (!audio || samples.length === 0) return;
      if (waking) { keepWhileWaking(samples); return; }
      if (audio.state !== 'running') {
        if (audio.state !== 'suspended' || document.hidden) return;
        if (!asleep) { audio.resume(); return; }
        asleep = false;
        wakingSince = performance.now();
        keepWhileWaking(samples);
        waking = audio.resume().then(() => {
          waking = null;
          // What came while the context woke plays as it would have played on a running context, less
          // what that would have played by now: the sound stays with the picture however long the wake-up
          // took, and sound that came ahead of its time (the clock runs ahead of wall time) plays whole.
          const kept = new Int16Array(waiting.reduce((sum, part) => sum + part.length, 0));
          let at = 0;
          for (const part of waiting.splice(0)) { kept.set(part, at); at += part.length; }
          waitingSeconds = 0;
          const late = Math.round(wokenFor() * audio.sampleRate);
          if (late < kept.length) schedule(kept.subarray(late)); else armIdle();
        });
        return;
      }
      schedule(samples);
    },
    // A hidden tab plays nothing; shown again, the context runs unless it had gone to sleep.
    visibilityChanged(hidden) {
      if (audio) { if (hidden) audio.suspend(); else if (!asleep) audio.resume(); }
    },
  };

  soundButton.addEventListener('click', () => {
    soundButton.blur();  // Space and Enter stay the program's
    muted = !muted;
    if (gain) gain.gain.value = muted ? 0 : 1;
    soundButton.textContent = muted ? 'Sound: off' : 'Sound: on';
    fit();
  });
  return self;
}
