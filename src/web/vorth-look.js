// vorth-look.js: the page's CRT look, its renderers drawn from the sharp picture: through WebGL on a
// graphics card, or as three layers that the browser's compositor blends. It knows no document: it is
// given the canvases it draws on (canvas elements or OffscreenCanvases) and the size in device pixels to
// draw at, so that it runs in the page and in a worker alike. One global, vorthLook:
//   vorthLook.webgl(canvas, evenInSoftware)  the look through WebGL, or null (none, or drawn in software)
//   vorthLook.layers(beam, glow, onLines)    the look as layers: the beam and glow canvases, and the lines
//                                            layer's image handed to onLines(blob) at each new size
// Each renderer: kind ('webgl' or '2d'), changed(image, fresh, first, end) with the whole picture
// (ImageData) and the rows that changed, resize(width, height), frames (drawn at the refresh), and for
// tests manual(), advance(ms) and read().
'use strict';
var vorthLook = (() => {
  // The phosphor: what the screen shows is the brighter of the picture and the glow left of what was
  // there, which falls to 1/e in kGlowMs and counts as dark below kDarkBelow / 255. Frames are drawn at
  // the display's refresh only while something may still be fading (kFadeMs after the last change), and
  // only the rows that changed since the fade began are drawn anew.
  const kGlowMs = 12, kDarkBelow = 6, kFadeMs = 60, kFrameMs = 30;
  // The beam's height (standard deviation in display lines) for a dim and a bright channel, and how far
  // a lit pixel spreads into its dark neighbours across the line (share at the edge, reach in pixels).
  const kBeamSigmaDim = 0.22, kBeamSigmaBright = 0.31, kSpreadShare = 0.45, kSpreadReach = 0.3;
  // Scanlines at full strength from three output rows to a line, none at two.
  const scanlineStrength = (rows) => Math.min(1, Math.max(0, rows / 200 - 2));

  // The display rows [first, end) that a fade has touched since it began (all of them: first 0, end Infinity).
  function rowRegion() {
    const region = {
      first: 0, end: 0,
      add(first, end) {
        if (region.first >= region.end) { region.first = first; region.end = end; return; }
        region.first = Math.min(region.first, first);
        region.end = Math.max(region.end, end);
      },
      all() { region.first = 0; region.end = Infinity; },
      clear() { region.first = region.end = 0; },
      // Output rows [top, bottom) of a picture `rows` high showing them and a line on either side.
      output(lines, rows) {
        if (region.first >= region.end) return null;
        const top = Math.max(0, Math.floor((region.first - 1) * rows / lines));
        const bottom = Math.min(rows, Math.ceil((Math.min(region.end, lines) + 1) * rows / lines));
        return { top, bottom };
      },
    };
    return region;
  }

  // Full-width rows of a picture `width` pixels wide put on a 2-D canvas from `first` down, from `rows`
  // (their RGBA bytes), as an image of just those rows: the browser converts the whole of an image it is
  // given, even with a dirty rectangle. `bands` keeps the images of the last few band heights for the next
  // puts of as many rows (a blinking bar). The sharp picture is put the same way.
  function rowsOnCanvas(context, bands, width, rows, first) {
    const height = rows.length / (width * 4);
    if (height <= 0) return;
    let band = bands.get(height);
    if (!band) {
      if (bands.size >= 4) bands.clear();
      bands.set(height, band = context.createImageData(width, height));
    }
    band.data.set(rows);
    context.putImageData(band, 0, first);
  }

  // The display's refresh where the global scope has one (a window; a worker in most browsers), else a
  // timer of about one.
  const nextFrame = typeof self.requestAnimationFrame === 'function'
    ? (callback) => self.requestAnimationFrame(callback)
    : (callback) => setTimeout(() => callback(performance.now()), 16);

  // The parts both renderers share: the clock of the fade and the frames it asks for.
  function fadeClock(draw) {
    let manual = false, scheduled = false, dirty = false, lastFrame = 0, lastChange = -Infinity;
    const clock = {
      frames: 0,  // frames drawn at the refresh
      frame(now) {
        scheduled = false;
        // A change is drawn at once; a fade alone at half the refresh at most: each frame is a whole
        // picture for the browser to composite, and a glow of a few tens of milliseconds needs no more.
        if (!dirty && now - lastFrame < kFrameMs) { clock.schedule(); return; }
        dirty = false;
        ++clock.frames;
        const elapsed = Math.min(Math.max(now - lastFrame, 0), 33);
        lastFrame = now;
        const going = manual || now - lastChange < kFadeMs;
        draw(Math.exp(-elapsed / kGlowMs), !going);
        if (going) clock.schedule();
      },
      schedule() {
        if (manual || scheduled) return;
        scheduled = true;
        nextFrame((now) => clock.frame(now));
      },
      changed() {
        lastChange = performance.now();
        // After a still picture the glow falls from the moment of the change, not from the last frame.
        if (!scheduled && lastChange - lastFrame > 33) lastFrame = lastChange;
        dirty = true;
        clock.schedule();
      },
      // Tests: frames only when advanced, by the given milliseconds.
      manual() { manual = true; },
      advance(ms) { draw(Math.exp(-ms / kGlowMs), false); },
    };
    return clock;
  }

  // A canvas of the given size that is no part of any page: an OffscreenCanvas where there is one.
  function looseCanvas(width, height) {
    if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height);
    const made = document.createElement('canvas');
    made.width = width;
    made.height = height;
    return made;
  }

  // True when the browser's WebGL is drawn by the processor (SwiftShader, llvmpipe): asked of a canvas of
  // its own, as a canvas that once had a WebGL context can never have a 2-D one.
  function softwareWebGl() {
    const probe = looseCanvas(1, 1).getContext('webgl', { failIfMajorPerformanceCaveat: true });
    if (!probe) return true;
    const info = probe.getExtension('WEBGL_debug_renderer_info');
    const renderer = info ? String(probe.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    const lose = probe.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return /swiftshader|llvmpipe|softpipe|software/i.test(renderer);
  }

  function makeWebGlCrt(target, evenInSoftware) {
    if (!evenInSoftware && softwareWebGl()) return null;
    const gl = target.getContext('webgl', { alpha: false, antialias: false, depth: false, preserveDrawingBuffer: true });
    if (!gl) return null;
    const vertex = 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }';
    const header = '#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n';
    // The glow: the brighter of the picture and what is left of the glow before, in whole steps of 1/255.
    const glowShader = header + `
      uniform sampler2D picture, glow; uniform vec2 size; uniform float kept;
      void main() {
        vec2 at = gl_FragCoord.xy / size;
        vec3 left = floor(texture2D(glow, at).rgb * 255.0 * kept + 0.001);
        left *= step(${kDarkBelow.toFixed(1)}, left);
        gl_FragColor = vec4(max(texture2D(picture, at).rgb, left / 255.0), 1.0);
      }`;
    // The screen: each output pixel lit by the beams of its line and the lines above and below.
    const lookShader = header + `
      uniform sampler2D glow; uniform vec2 source, size; uniform float strength;
      vec3 texel(float x, float y) {
        if (x < 0.0 || x >= source.x) return vec3(0.0);
        return texture2D(glow, vec2((x + 0.5) / source.x, (y + 0.5) / source.y)).rgb;
      }
      float spread(float distance) {
        float d = distance / ${kSpreadReach.toFixed(3)};
        return ${kSpreadShare.toFixed(3)} * exp(-d * d);
      }
      void main() {
        vec2 at = vec2(gl_FragCoord.x, size.y - gl_FragCoord.y) / size * source;
        float x = floor(at.x), across = at.x - x, line = floor(at.y);
        vec3 sum = vec3(0.0);
        for (int k = -1; k <= 1; ++k) {
          float y = line + float(k);
          if (y < 0.0 || y >= source.y) continue;
          vec3 own = texel(x, y);
          vec3 beam = max(own, max(texel(x - 1.0, y) * spread(across), texel(x + 1.0, y) * spread(1.0 - across)));
          float d = at.y - (y + 0.5);
          vec3 sigma = mix(vec3(${kBeamSigmaDim.toFixed(3)}), vec3(${kBeamSigmaBright.toFixed(3)}), beam);
          vec3 profile = beam * exp(-d * d / (2.0 * sigma * sigma)) / (sigma * 2.5066283);
          sum += mix(beam * step(abs(d), 0.5), profile, strength);
        }
        gl_FragColor = vec4(min(sum, 1.0), 1.0);
      }`;
    function program(fragment) {
      const made = gl.createProgram();
      for (const [kind, text] of [[gl.VERTEX_SHADER, vertex], [gl.FRAGMENT_SHADER, fragment]]) {
        const shader = gl.createShader(kind);
        gl.shaderSource(shader, text);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
        gl.attachShader(made, shader);
      }
      gl.bindAttribLocation(made, 0, 'p');
      gl.linkProgram(made);
      if (!gl.getProgramParameter(made, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(made));
      return made;
    }
    let glowProgram, lookProgram;
    try {
      glowProgram = program(glowShader);
      lookProgram = program(lookShader);
    } catch (e) {
      console.warn('vorth: no CRT look through WebGL: ' + e.message);
      return null;
    }
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    function texture() {
      const made = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, made);
      for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                                   [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
        gl.texParameteri(gl.TEXTURE_2D, name, value);
      return made;
    }
    const pictureTexture = texture();
    // Two glows, drawn in turn one from the other.
    const glows = [0, 1].map(() => ({ texture: texture(), buffer: gl.createFramebuffer() }));
    let width = 0, height = 0, current = 0;
    function sized(w, h) {
      width = w;
      height = h;
      for (const glow of glows) {
        gl.bindTexture(gl.TEXTURE_2D, glow.texture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.bindFramebuffer(gl.FRAMEBUFFER, glow.buffer);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, glow.texture, 0);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
      }
    }
    const region = rowRegion();
    function draw(kept, last) {
      if (!width) return;
      const next = 1 - current;
      gl.bindFramebuffer(gl.FRAMEBUFFER, glows[next].buffer);
      gl.viewport(0, 0, width, height);
      gl.useProgram(glowProgram);
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, pictureTexture);
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, glows[current].texture);
      gl.uniform1i(gl.getUniformLocation(glowProgram, 'picture'), 0);
      gl.uniform1i(gl.getUniformLocation(glowProgram, 'glow'), 1);
      gl.uniform2f(gl.getUniformLocation(glowProgram, 'size'), width, height);
      gl.uniform1f(gl.getUniformLocation(glowProgram, 'kept'), kept);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      current = next;
      show();
      if (last) region.clear();
    }
    function show() {
      // The glow is made whole (it is small); the screen only where it changed.
      const rows = region.output(height, target.height);
      if (!rows) return;
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.viewport(0, 0, target.width, target.height);
      gl.enable(gl.SCISSOR_TEST);
      gl.scissor(0, target.height - rows.bottom, target.width, rows.bottom - rows.top);
      gl.useProgram(lookProgram);
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, glows[current].texture);
      gl.uniform1i(gl.getUniformLocation(lookProgram, 'glow'), 0);
      gl.uniform2f(gl.getUniformLocation(lookProgram, 'source'), width, height);
      gl.uniform2f(gl.getUniformLocation(lookProgram, 'size'), target.width, target.height);
      gl.uniform1f(gl.getUniformLocation(lookProgram, 'strength'), scanlineStrength(target.height));
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      gl.disable(gl.SCISSOR_TEST);
    }
    const clock = fadeClock(draw);
    return {
      kind: 'webgl',
      get frames() { return clock.frames; },
      changed(picture, fresh, first = 0, end = Infinity) {
        gl.bindTexture(gl.TEXTURE_2D, pictureTexture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, picture);
        // A new size, or the look just chosen: the glow starts as the picture, with nothing to fade.
        if (fresh || picture.width !== width || picture.height !== height) {
          sized(picture.width, picture.height);
          region.all();
          draw(0, true);
          return;
        }
        region.add(first, end);
        clock.changed();
      },
      // Drawn at the screen's own pixels: w x h of them.
      resize(w, h) {
        if (target.width === w && target.height === h) return;
        target.width = w;
        target.height = h;
        if (!width) return;
        const before = { first: region.first, end: region.end };
        region.all();
        show();
        region.first = before.first;
        region.end = before.end;
      },
      manual: clock.manual,
      advance: clock.advance,
      read() {
        const data = new Uint8Array(target.width * target.height * 4);
        gl.readPixels(0, 0, target.width, target.height, gl.RGBA, gl.UNSIGNED_BYTE, data);
        // Rows come bottom up.
        const rows = new Uint8ClampedArray(data.length), stride = target.width * 4;
        for (let y = 0; y < target.height; ++y)
          rows.set(data.subarray((target.height - 1 - y) * stride, (target.height - y) * stride), y * stride);
        return { width: target.width, height: target.height, data: rows };
      },
    };
  }

  // Without a graphics card's WebGL (drawn in software, every frame would be read back whole), the look is
  // three layers that the browser's compositor blends, so that a change of the picture costs the main
  // thread little more than the sharp canvas costs it:
  // - the beam: each display line at two columns a pixel, a lit pixel spreading into a darker neighbour
  //   (each channel taking the brighter of its own and the neighbour's light), remade only for the lines
  //   that changed, and enlarged smoothly by the browser;
  // - the glow: where a change darkened the picture, what the screen showed before it, laid over the beam
  //   with `lighten` (so only what is brighter shows), dimmed and then gone in steps (kGlowSteps). Each
  //   step is a frame of the main thread (as is each start and end of an opacity animation that the
  //   compositor would run, which costs more), so there are few, and only for a change that darkens the
  //   picture more than it brightens it;
  // - the lines: a still picture at the screen's pixels blended with `overlay`: lighter than middle grey it
  //   brightens the middle rows of a line, darker it darkens the rows between lines, dark colours more
  //   than bright ones (as a taller beam fills the gaps) and black not at all; with a faint mask of red,
  //   green and blue stripes.
  // The lines fade out below three screen rows to a display line, as in the window.
  // The lines' grey is 0.5 + 0.5 * (kLineGap .. kLineMiddle): kLineMiddle in a line's middle, kLineGap
  // half a line away, a bell of kLineWidth lines between; the mask adds kMask to one channel of each
  // column in three and takes half as much from the others.
  const kLineMiddle = 0.55, kLineGap = -0.5, kLineWidth = 0.22, kMask = 0.05;
  // The beam's light for each channel value: full white a little below the top where there are lines, so
  // that they still part it (overlay leaves white as it is).
  const kWhite = 240;
  function beamTone(strength) {
    const white = 255 - (255 - kWhite) * strength;
    return Uint8Array.from({ length: 256 }, (_, v) => (v <= 170 ? v : Math.round(170 + (v - 170) * (white - 170) / 85)));
  }
  // The glow's steps: from `at` ms after the change, how much of the light the change took away still
  // shows. One step of about a refresh and a half carries as much light as a glow falling to 1/e every
  // kGlowMs (12 ms x 1 = 0.45 x 25 ms), for one frame of the main thread; each further step costs another.
  const kGlowSteps = [{ at: 0, kept: 0.45 }, { at: 25, kept: 0 }];
  function glowKept(ms) {
    let kept = 0;
    for (const step of kGlowSteps) if (ms >= step.at) kept = step.kept;
    return kept;
  }
  // The lines' grey (0..1, overlay) for an output row centred `d` display lines from its line's middle.
  function lineGrey(d, strength) {
    const edge = Math.exp(-0.125 / (kLineWidth * kLineWidth));
    const middle = Math.max(0, (Math.exp(-d * d / (2 * kLineWidth * kLineWidth)) - edge) / (1 - edge));
    return 0.5 + 0.5 * strength * (kLineGap + (kLineMiddle - kLineGap) * middle);
  }
  // What overlay with grey `s` makes of a channel `c` (both 0..1).
  const overlayBlend = (c, s) => (c <= 0.5 ? 2 * c * s : 1 - 2 * (1 - c) * (1 - s));

  // The beam and the glow are drawn on the two canvases given; the lines layer is an image (PNG) that
  // onLines(blob) receives at each new size, to be shown above them.
  function makeLayersCrt(beamCanvas, glowCanvas, onLines) {
    const [beamContext, glowContext] = [beamCanvas, glowCanvas].map((layer) => layer.getContext('2d', { alpha: false }));
    let picture = null;           // the display picture (ImageData), as the sharp canvas has it
    let width = 0, height = 0;    // the screen's pixels the look is drawn for
    let beamWidth = 0;            // the beam's columns: two to a display pixel (the browser enlarges them)
    let lines = 0;                // display lines of the picture drawn
    let beam = null, glow = null; // what the beam and glow layers hold (ImageData, width x lines)
    let lit = null;               // what the screen showed before the change that started the glow
    let shown = null;             // what the screen shows, worked out at a change
    let tone = null;              // the beam's light for each channel value
    let across = null;            // for each output column: its display pixel, and the left and right spread (1/256)
    let lineRows = null;          // the lines layer
    const beamBands = new Map(), glowBands = new Map();
    const glowing = rowRegion();  // the display lines where the glow may be above the beam
    let glowMs = Infinity;        // how long ago the glow started (in manual time for tests)
    let glowStart = 0, glowTimer = 0, manual = false;

    function putRows(context, bands, image, first, end) {
      rowsOnCanvas(context, bands, image.width, image.data.subarray(first * image.width * 4, end * image.width * 4), first);
    }
    // The beam of display lines [first, end); returns how much light it lost against `before` (the same
    // lines as they were shown) less what it gained.
    function spread(first, end, before) {
      const source = picture.data, out = beam.data, sourceWidth = picture.width;
      let balance = 0;
      for (let y = first; y < end; ++y) {
        const row = y * sourceWidth * 4;
        let at = y * beamWidth * 4;
        for (let x = 0; x < beamWidth; ++x, at += 4) {
          const own = row + across[3 * x] * 4, left = across[3 * x + 1], right = across[3 * x + 2];
          for (let c = 0; c < 3; ++c) {
            const v = source[own + c];
            const l = left ? (source[own + c - 4] * left) >> 8 : 0, r = right ? (source[own + c + 4] * right) >> 8 : 0;
            const light = tone[v > l ? (v > r ? v : r) : (l > r ? l : r)];
            if (before) balance += before[at + c] - light;
            out[at + c] = light;
          }
          out[at + 3] = 255;
        }
      }
      return balance;
    }
    function build() {
      lines = picture.height;
      const sourceWidth = picture.width;
      beamWidth = Math.min(width, 2 * sourceWidth);
      const strength = scanlineStrength(height * 200 / lines);
      tone = beamTone(strength);
      across = new Int32Array(3 * beamWidth);
      const share = (d) => Math.round(256 * kSpreadShare * Math.exp(-((d / kSpreadReach) ** 2)));
      for (let x = 0; x < beamWidth; ++x) {
        const u = (x + 0.5) * sourceWidth / beamWidth, pixel = Math.min(sourceWidth - 1, Math.floor(u));
        across[3 * x] = pixel;
        across[3 * x + 1] = pixel > 0 ? share(u - pixel) : 0;
        across[3 * x + 2] = pixel < sourceWidth - 1 ? share(pixel + 1 - u) : 0;
      }
      for (const layer of [beamCanvas, glowCanvas]) { layer.width = beamWidth; layer.height = lines; }
      beamBands.clear();
      glowBands.clear();
      beam = beamContext.createImageData(beamWidth, lines);
      spread(0, lines, null);
      beamContext.putImageData(beam, 0, 0);
      glow = glowContext.createImageData(beamWidth, lines);
      for (let i = 3; i < glow.data.length; i += 4) glow.data[i] = 255;
      glowContext.putImageData(glow, 0, 0);
      lit = glowContext.createImageData(beamWidth, lines);
      shown = glowContext.createImageData(beamWidth, lines);
      glowing.clear();
      clearTimeout(glowTimer);
      glowTimer = 0;
      // The lines and the mask: a still image at the screen's pixels, made again only for a new size (an
      // image, which the compositor keeps, where a canvas would be handed over again at every frame).
      lineRows = new ImageData(width, height);
      const data = lineRows.data;
      for (let y = 0; y < height; ++y) {
        // The line a row belongs to, and how far off its middle.
        const position = (y + 0.5) * lines / height, d = position - Math.floor(position) - 0.5;
        const grey = lineGrey(d, strength);
        for (let x = 0; x < width; ++x) {
          const at = (y * width + x) * 4;
          for (let c = 0; c < 3; ++c) {
            const mask = strength * kMask * (x % 3 === c ? 1 : -0.5);
            data[at + c] = Math.round(255 * Math.min(1, Math.max(0, grey + mask)));
          }
          data[at + 3] = 255;
        }
      }
      const made = looseCanvas(width, height);
      made.getContext('2d').putImageData(lineRows, 0, 0);
      const size = { width, height };
      const take = (blob) => { if (blob && size.width === width && size.height === height) onLines(blob); };
      if (made.convertToBlob) made.convertToBlob().then(take, () => {});
      else made.toBlob(take);
    }
    // Black where nothing glows: lighten then shows the beam alone.
    function showGlow(kept) {
      const top = glowing.first, bottom = Math.min(lines, glowing.end);
      const b = beam.data, g = glow.data, was = lit.data;
      for (let i = top * beamWidth * 4, stop = bottom * beamWidth * 4; i < stop; i += 4)
        for (let c = i; c < i + 3; ++c) g[c] = was[c] > b[c] ? b[c] + kept * (was[c] - b[c]) : 0;
      putRows(glowContext, glowBands, glow, top, bottom);
      if (kept === 0) glowing.clear();
    }
    // The glow's next step, at its time.
    function stepGlow() {
      glowTimer = 0;
      if (!manual) glowMs = performance.now() - glowStart;
      showGlow(glowKept(glowMs));
      const next = kGlowSteps.find((step) => step.at > glowMs);
      if (next && !manual) glowTimer = setTimeout(stepGlow, next.at - glowMs);
    }
    return {
      kind: '2d',
      frames: 0,  // the glow's steps are timed, not drawn at the refresh
      changed(image, fresh, first = 0, end = Infinity) {
        const rebuild = fresh || !picture || image.width !== picture.width || image.height !== picture.height;
        picture = image;
        if (!width) return;
        if (rebuild) { build(); return; }
        first = Math.max(0, first);
        end = Math.min(lines, end);
        // What the screen showed over these lines (and those still glowing): the beam before the change,
        // or the glow where it is brighter.
        const row = beamWidth * 4;
        let top = first, bottom = end, before = lit.data;
        if (glowing.first < glowing.end) {
          top = Math.min(glowing.first, first);
          bottom = Math.min(lines, Math.max(glowing.end, end));
          const b = beam.data, g = glow.data;
          before = shown.data;
          for (let i = top * row, stop = bottom * row; i < stop; ++i) before[i] = g[i] > b[i] ? g[i] : b[i];
        } else {
          before.set(beam.data.subarray(first * row, end * row), first * row);
        }
        const lost = spread(first, end, before);
        putRows(beamContext, beamBands, beam, first, end);
        // A change that darkens the picture more than it brightens it starts a glow; one that brightens
        // more (the menu's bar lit, its letters dark) shows at once, as the glow's steps are frames.
        if (lost <= 0) return;
        if (before !== lit.data) lit.data.set(before.subarray(top * row, bottom * row), top * row);
        glowing.clear();
        glowing.add(top, bottom);
        clearTimeout(glowTimer);
        glowStart = performance.now();
        glowMs = 0;
        stepGlow();
      },
      // Drawn for w x h pixels of the screen, which the layers are shown at, so that each row of the
      // lines layer is one row of the screen.
      resize(w, h) {
        if (w === width && h === height) return;
        width = w;
        height = h;
        if (picture) build();
      },
      // Tests: the glow stands still until advanced.
      manual() { manual = true; clearTimeout(glowTimer); glowTimer = 0; },
      advance(ms) { if (!width || !picture) return; glowMs += ms; stepGlow(); },
      // What the compositor shows, worked out the same way: the beam and its glow, enlarged smoothly, then
      // the lines.
      read() {
        const data = new Uint8ClampedArray(width * height * 4);
        const b = beam.data, g = glow.data, l = lineRows.data;
        const shown = (i) => (g[i] > b[i] ? g[i] : b[i]);
        // The browser's smooth enlargement: each output pixel between the two nearest pixels each way.
        const near = (at, count, size) => {
          const position = Math.min(count - 1, Math.max(0, (at + 0.5) * count / size - 0.5)), low = Math.floor(position);
          return [low, Math.min(count - 1, low + 1), position - low];
        };
        const columns = Array.from({ length: width }, (_, x) => near(x, beamWidth, width));
        for (let y = 0; y < height; ++y) {
          const [above, below, down] = near(y, lines, height);
          for (let x = 0; x < width; ++x) {
            const [left, right, across] = columns[x], at = (y * width + x) * 4;
            for (let c = 0; c < 3; ++c) {
              const pixel = (line, column) => shown((line * beamWidth + column) * 4 + c);
              const top = pixel(above, left) + across * (pixel(above, right) - pixel(above, left));
              const bottom = pixel(below, left) + across * (pixel(below, right) - pixel(below, left));
              const v = top + down * (bottom - top);
              data[at + c] = Math.round(255 * overlayBlend(v / 255, l[at + c] / 255));
            }
            data[at + 3] = 255;
          }
        }
        return { width, height, data };
      },
    };
  }

  return { webgl: makeWebGlCrt, layers: makeLayersCrt, rowsOnCanvas };
})();
