// The web edition's page: loads the program's module (named by the page,
// index.html), then the issue's files the module names, shows the title
// card, and on the first click or key starts the program and its sound
// together. It draws the frames the host presents (host_web.cpp), hands it
// keys, pointer and wheel, and plays what it mixes.
//
// Address: ?test also exposes the sound output's level and spectrum to
// tests, ?keys shows the on-screen keys on any device; every other parameter
// is an argument of the program (?p, ?+).
'use strict';

(function () {
  const kRate = 44100;
  // The sound is mixed up to kAheadMs ahead of the output whenever less than
  // kLowMs would be left by the program's next wake. A volume or song key is
  // heard kLowMs to kAheadMs later.
  const kAheadMs = 200, kLowMs = 100;
  const programName = document.currentScript.dataset.program;
  // What the program says of itself (main_web.cpp), read from the module
  // before it starts. The issue's files and title are the page's where
  // kvx-issue web named them on it.
  const program = {title: programName, called: programName, issueFolder: '', issueFiles: []};
  const pageIssueFiles = /^[\w.-]+( [\w.-]+)*$/.test(document.body.dataset.issueFiles || '')
    ? document.body.dataset.issueFiles.split(' ')
    : null;
  const pageTitle = document.title.startsWith('@') ? '' : document.title;

  // The page's own parameters; the rest are the program's.
  const kPageParams = ['test', 'keys'];
  const params = location.search.slice(1).split('&').map(decodeURIComponent);
  const programArgs = params.filter((p) => p !== '' && !kPageParams.includes(p));
  const testing = params.includes('test');
  // The on-screen keys where the main pointer is coarse, or where ?keys asks.
  const coarse = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
  const showKeys = () => document.documentElement.classList.toggle('keys',
    params.includes('keys') || !!(coarse && coarse.matches));
  showKeys();

  const stage = document.getElementById('stage');
  const view = document.getElementById('view');
  const screen = document.getElementById('screen');
  const keys = document.getElementById('keys');
  const typing = document.getElementById('typing');
  const mirror = document.getElementById('mirror');
  const announce = document.getElementById('announce');
  const note = document.getElementById('note');
  const card = document.getElementById('card');
  const cardText = document.getElementById('card-text');
  const cardTitle = document.getElementById('card-title');
  const message = document.getElementById('message');
  const fullButton = document.getElementById('full');

  const errors = [];
  let running = false;
  function showMessage(text) {
    message.textContent = text;
    if (errors.length) {
      const pre = document.createElement('pre');
      pre.textContent = errors.join('\n');
      message.appendChild(pre);
    }
    message.style.display = 'flex';
    card.style.display = 'none';
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    showMessage(`This browser cannot run WebAssembly, which ${programName} needs. ` +
                'Open the page in a current browser.');
    return;
  }

  // ---- The picture: 320 x 200, whole-factor nearest upscale, then smooth
  // to the largest 4:3 rectangle of the page, the rest black.
  const frame = document.createElement('canvas');
  frame.width = 320;
  frame.height = 200;
  const frameCtx = frame.getContext('2d', {willReadFrequently: true});
  const frameImage = frameCtx.createImageData(320, 200);
  const mid = document.createElement('canvas');
  const midCtx = mid.getContext('2d');
  const screenCtx = screen.getContext('2d', {alpha: false});
  let picture = {x: 0, y: 0, w: 0, h: 0};  // the 4:3 rectangle in the canvas's pixels
  let displayOpen = false;
  let presented = 0;

  function letterbox(w, h) {
    const v = w * 3 <= h * 4 ? {w: w, h: Math.floor(w * 3 / 4)} : {w: Math.floor(h * 4 / 3), h: h};
    v.x = Math.floor((w - v.w) / 2);
    v.y = Math.floor((h - v.h) / 2);
    return v;
  }

  function layout() {
    // Upright with the keys under it, the picture takes the page's width and
    // the keys come right under it; otherwise it fills what the keys leave.
    view.style.height = '';
    if (getComputedStyle(keys).display !== 'none' && getComputedStyle(stage).flexDirection === 'column') {
      const rest = stage.clientHeight - keys.offsetHeight - note.offsetHeight;
      view.style.height = Math.max(1, Math.min(rest, Math.floor(stage.clientWidth * 3 / 4))) + 'px';
    }
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(view.clientWidth * dpr));
    const h = Math.max(1, Math.round(view.clientHeight * dpr));
    if (screen.width !== w || screen.height !== h) {
      screen.width = w;
      screen.height = h;
    }
    picture = letterbox(w, h);
    placeMirror();
    placeFullButton(dpr);
    const fx = Math.min(16, Math.max(1, Math.floor(picture.w / 320)));
    const fy = Math.min(16, Math.max(1, Math.floor(picture.h / 200)));
    if (mid.width !== 320 * fx || mid.height !== 200 * fy) {
      mid.width = 320 * fx;
      mid.height = 200 * fy;
    }
    draw();
  }

  function draw() {
    screenCtx.fillStyle = '#000';
    screenCtx.fillRect(0, 0, screen.width, screen.height);
    if (!displayOpen || !presented) return;
    midCtx.imageSmoothingEnabled = false;
    midCtx.drawImage(frame, 0, 0, mid.width, mid.height);
    screenCtx.imageSmoothingEnabled = true;
    screenCtx.imageSmoothingQuality = 'low';  // bilinear
    screenCtx.drawImage(mid, picture.x, picture.y, picture.w, picture.h);
  }

  // The Fullscreen button stays in the view's bottom right corner. Where the
  // picture leaves a margin there (right of it or below it) wide enough for
  // the button, the button stands in it; where the picture fills the corner,
  // the button is hidden (and lets clicks through) unless the pointer comes
  // near it or it has the keyboard's focus, so it never covers the picture's
  // words.
  function placeFullButton(dpr) {
    const gap = 8;
    const right = view.clientWidth - (picture.x + picture.w) / dpr;
    const below = view.clientHeight - (picture.y + picture.h) / dpr;
    const fits = right >= fullButton.offsetWidth + gap || below >= fullButton.offsetHeight + gap;
    fullButton.classList.toggle('over-picture', !fits);
  }
  function pointerNearFullButton(e) {
    const r = fullButton.getBoundingClientRect(), reach = 24;
    const near = e.clientX >= r.left - reach && e.clientX <= r.right + reach && e.clientY >= r.top - reach &&
                 e.clientY <= r.bottom + reach;
    fullButton.classList.toggle('near', near);
  }
  document.addEventListener('pointermove', pointerNearFullButton);
  document.documentElement.addEventListener('pointerleave', () => fullButton.classList.remove('near'));

  window.addEventListener('resize', layout);
  if (coarse && coarse.addEventListener) coarse.addEventListener('change', () => {
    showKeys();
    layout();
  });
  document.addEventListener('fullscreenchange', layout);

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
    screen.focus();
  }
  fullButton.addEventListener('click', toggleFullscreen);
  document.getElementById('full-key').addEventListener('click', toggleFullscreen);

  // The end of the program: an exit anywhere, also while it starts.
  const isExit = (e) => e instanceof Object && e.name === 'ExitStatus';
  let finished = false;
  function finish(status) {
    if (finished) return;
    finished = true;
    running = false;
    audioRunning = false;
    if (audio) audio.ctx.close();
    note.style.display = 'none';
    displayOpen = false;
    draw();
    // The program's own words for its end; a failure keeps its status.
    const called = program.called.charAt(0).toUpperCase() + program.called.slice(1);
    showMessage(status === 0 ? `${called} has ended. Reload the page to read it again.`
                             : `${program.title} has ended (exit status ${status}). Reload the page to read it again.`);
  }
  window.addEventListener('error', (e) => {
    if (!isExit(e.error)) return;
    e.preventDefault();
    finish(e.error.status);
  });

  // ---- Sleeping: the host's waits give control back here; input ends them.
  // One timer serves the sleep and the sound: the sound is refilled as the
  // program goes to sleep when it would run low before the program wakes,
  // and the timer fires when the program is due, or earlier, to refill the
  // sound without waking the program, in a sleep longer than the sound lasts.
  let wakeUp = null;
  let wakeAt = 0;
  let wakeTimer = 0;
  const zeroTimer = new MessageChannel();
  zeroTimer.port1.onmessage = () => wake();

  function wake() {
    if (!wakeUp) return;
    const resume = wakeUp;
    wakeUp = null;
    clearTimeout(wakeTimer);
    try {
      resume();
    } catch (e) {
      if (!isExit(e)) throw e;
      finish(e.status);  // exit() inside the program
    }
  }

  function armWake() {
    const now = performance.now();
    if (now >= wakeAt - 1) {
      wake();
      return;
    }
    pump(kLowMs + (wakeAt - now));  // refilled with the wake when it would run low before it
    wakeTimer = setTimeout(armWake, Math.min(wakeAt - now, Math.max(10, soundLeftMs() - kLowMs)));
  }

  function sleep(ms, resume) {
    wakeUp = resume;
    wakeAt = performance.now() + ms;
    if (ms <= 0) {
      pump(kLowMs);
      zeroTimer.port2.postMessage(0);
    } else {
      armWake();
    }
  }

  // ---- Sound: the module mixes while the program waits; the browser plays
  // each block from a buffer of its own, scheduled at the frame where the one
  // before it ends (no script runs on the audio thread).
  let audio = null;  // {ctx, out, analyser, start, sent, queued}
  let audioRunning = false;

  const Context = window.AudioContext || window.webkitAudioContext;
  const audioPossible = !!Context;

  function restartAudioClock() {
    audio.start = Math.ceil(audio.ctx.currentTime * kRate);  // the context's frame of the first mixed one
    audio.sent = 0;
  }

  function openAudio() {
    if (!audioPossible) {
      errors.push(`${programName}: this browser has no Web Audio output: playing silently`);
      return;
    }
    let ctx;
    try {
      ctx = new Context({sampleRate: kRate, latencyHint: 'playback'});
    } catch (e) {
      errors.push(`${programName}: the sound output cannot be started: playing silently`);
      return;
    }
    const out = ctx.createGain();
    let analyser = null;
    if (testing) {
      analyser = ctx.createAnalyser();
      analyser.fftSize = 4096;
      out.connect(analyser);
    }
    out.connect(ctx.destination);
    audio = {ctx, out, analyser, start: 0, sent: 0, queued: []};
    ctx.onstatechange = soundState;
    restartAudioClock();
  }

  const playedFrames = () => audio.ctx.currentTime * kRate - audio.start;

  // How long the sound mixed so far lasts from now (Infinity without sound).
  function soundLeftMs() {
    if (!audio || !audioRunning) return Infinity;
    return ((audio.sent - playedFrames()) / kRate) * 1000;
  }

  // Mixes up to kAheadMs ahead when less than `leftMs` is left.
  function pump(leftMs) {
    if (!audio || !audioRunning || !Module.calledRun || soundLeftMs() >= leftMs) return;
    const played = playedFrames();
    while (audio.queued.length && audio.queued[0].end <= played) audio.queued.shift();
    if (audio.sent < played) audio.sent = Math.ceil(played);  // the output ran dry meanwhile
    let want = Math.floor(played + (kAheadMs / 1000) * kRate - audio.sent);
    while (want > 0) {
      const n = Math.min(want, 8192);
      const at = Module._kvx_web_mix(n) >> 2;
      const samples = Module.HEAPF32;
      const buffer = audio.ctx.createBuffer(2, n, kRate);
      buffer.copyToChannel(samples.subarray(at, at + n), 0);
      buffer.copyToChannel(samples.subarray(at + n, at + 2 * n), 1);
      const source = audio.ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.out);
      source.start((audio.start + audio.sent) / kRate);
      audio.sent += n;
      audio.queued.push({source, end: audio.sent});
      want -= n;
    }
  }

  // ---- Input.

  function mods(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0);
  }

  // A key press named as KeyboardEvent.key names it: 1 when it means
  // something to the program, 2 for the fullscreen toggle, 0 otherwise.
  function sendKey(key, modBits) {
    // The name into the module's buffer (63 bytes and a NUL), then the press.
    const name = new TextEncoder().encode(key).subarray(0, 63);
    const at = Module._kvx_web_key_name();
    Module.HEAPU8.set(name, at);
    Module.HEAPU8[at + name.length] = 0;
    const used = Module._kvx_web_key(modBits);
    wake();
    return used;
  }

  // Buttons of the page (fullscreen, the on-screen keys, the mirror's rows)
  // take Enter and Space themselves.
  const isPageButton = (t) => t instanceof HTMLButtonElement;

  window.addEventListener('keydown', (e) => {
    if (!running) return;
    if (isPageButton(e.target) && (e.key === 'Enter' || e.key === ' ')) return;
    if (e.key === 'Unidentified' || e.key === 'Process') return;  // a device keyboard's: its text comes as input
    resumeSound();
    const used = sendKey(e.key, mods(e));
    if (used === 2) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
    } else if (used === 1 && !e.ctrlKey && !e.metaKey && !/^F(5|11|12)$/.test(e.key)) {
      e.preventDefault();  // no scrolling, no quick find, no browser key
    }
  });

  function pixelAt(e) {
    const r = screen.getBoundingClientRect();
    const sx = screen.width / Math.max(1, r.width);
    const sy = screen.height / Math.max(1, r.height);
    const rx = (e.clientX - r.left) * sx - picture.x;
    const ry = (e.clientY - r.top) * sy - picture.y;
    const inside = rx >= 0 && ry >= 0 && rx < picture.w && ry < picture.h;
    const fx = (rx * 320) / picture.w, fy = (ry * 200) / picture.h;  // in picture pixels, unrounded
    const x = Math.min(319, Math.max(0, Math.floor(fx)));
    const y = Math.min(199, Math.max(0, Math.floor(fy)));
    return {x, y, inside, fy};
  }

  function pointer(e, change) {
    if (!running || !displayOpen) return;
    const bit = e.button === 0 ? 1 : e.button === 2 ? 2 : 0;
    if (change !== 0 && !bit) return;
    const p = pixelAt(e);
    if (change > 0 && e.target !== screen) return;
    Module._kvx_web_pointer(p.x, p.y, p.inside ? 1 : 0, bit, change);
    wake();
  }
  window.addEventListener('mousemove', (e) => pointer(e, 0));
  screen.addEventListener('mousedown', (e) => {
    e.preventDefault();
    screen.focus();
    resumeSound();
    pointer(e, 1);
  });
  window.addEventListener('mouseup', (e) => pointer(e, -1));
  screen.addEventListener('contextmenu', (e) => e.preventDefault());
  screen.addEventListener('mouseleave', () => (screen.style.cursor = ''));

  let wheelRest = 0;
  screen.addEventListener('wheel', (e) => {
    e.preventDefault();
    if (!running) return;
    wheelRest += e.deltaMode === 1 ? e.deltaY / 3 : e.deltaMode === 2 ? e.deltaY : e.deltaY / 100;
    const notches = Math.trunc(wheelRest);
    if (!notches) return;
    wheelRest -= notches;
    Module._kvx_web_wheel(-notches);  // away from the reader scrolls up
    wake();
  }, {passive: false});

  // ---- Touch: one finger is the left button where it is; a second finger,
  // or a long press that changed nothing on screen, is the right button; a
  // vertical swipe over running text is the wheel, a notch a line of travel;
  // a tap while the program waits for a key and shows no pointer is Enter.
  const kLongPressMs = 500;
  const kStillPx = 10;  // CSS pixels a finger may stray and still be holding still
  let finger = null;

  function touchPointer(p, bit, change) {
    Module._kvx_web_pointer(p.x, p.y, p.inside ? 1 : 0, bit, change);
    wake();
  }

  function longPress() {
    const f = finger;
    if (!f || f.right || f.moved || presented !== f.presentedAtDown) return;
    toRightButton(f);
  }

  function toRightButton(f) {
    if (f.tap) return;
    f.right = true;
    clearTimeout(f.timer);
    touchPointer(f.at, 1, -1);
    touchPointer(f.at, 2, 1);
  }

  screen.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse') return;
    e.preventDefault();  // no mouse events made up from it, no focus moves
    if (!running || !displayOpen) return;
    resumeSound();
    if (finger) {
      if (e.pointerId !== finger.id && !finger.right) {
        finger.second = e.pointerId;
        toRightButton(finger);
      }
      return;
    }
    screen.setPointerCapture(e.pointerId);
    const p = pixelAt(e);
    finger = {
      id: e.pointerId, sx: e.clientX, sy: e.clientY, at: p, moved: false, right: false, second: null,
      presentedAtDown: presented, timer: 0, tap: Module._kvx_web_waits_for_key() === 1,
      swipe: p.inside ? runningTextAt(p.x, p.y) : 0, startY: p.fy, notches: 0,
    };
    if (finger.tap) return;  // Enter when it lifts
    touchPointer(p, 1, 1);
    finger.timer = setTimeout(longPress, kLongPressMs);
  });

  screen.addEventListener('pointermove', (e) => {
    const f = finger;
    if (e.pointerType === 'mouse' || !f || e.pointerId !== f.id) return;
    e.preventDefault();
    if (Math.hypot(e.clientX - f.sx, e.clientY - f.sy) > kStillPx) f.moved = true;
    if (f.tap) return;
    const p = pixelAt(e);
    if (!f.released) {
      f.at = p;
      touchPointer(p, 0, 0);
    }
    if (f.swipe && !f.right && f.moved) {
      // A swipe: the press was a click (the program takes no key while a
      // button is held), then finger down shows earlier lines, as the wheel
      // turned away does.
      if (!f.released) {
        f.released = true;
        clearTimeout(f.timer);
        touchPointer(f.at, 1, -1);
      }
      const notches = Math.trunc((p.fy - f.startY) / f.swipe);
      if (notches !== f.notches) {
        Module._kvx_web_wheel(notches - f.notches);
        f.notches = notches;
        wake();
      }
    }
  });

  function fingerUp(e) {
    const f = finger;
    if (e.pointerType === 'mouse' || !f) return;
    if (e.pointerId === f.second) {
      f.second = null;
      return;
    }
    if (e.pointerId !== f.id) return;
    e.preventDefault();
    clearTimeout(f.timer);
    finger = null;
    if (!running) return;
    if (f.tap) {
      if (!f.moved && e.type === 'pointerup') sendKey('Enter', 0);
      return;
    }
    if (!f.released) touchPointer(f.at, f.right ? 2 : 1, -1);
  }
  screen.addEventListener('pointerup', fingerUp);
  screen.addEventListener('pointercancel', fingerUp);

  // ---- The on-screen keys send exactly what the keys of a keyboard send;
  // the last one opens the device's own keyboard for any other key.
  for (const b of keys.querySelectorAll('button[data-key]')) {
    b.addEventListener('pointerdown', (e) => e.preventDefault());  // the focus stays where it is
    b.addEventListener('click', (e) => {
      if (!running) {
        start(e);
        return;
      }
      resumeSound();
      sendKey(b.dataset.key, 0);
    });
  }
  document.getElementById('keyboard').addEventListener('click', () => {
    typing.value = '';
    typing.focus();
  });
  // What a device keyboard types arrives as text, a character at a time.
  typing.addEventListener('input', (e) => {
    if (!running) return;
    if (e.inputType === 'deleteContentBackward') sendKey('Backspace', 0);
    else if (e.inputType === 'insertLineBreak') sendKey('Enter', 0);
    else for (const c of e.data || '') sendKey(c, 0);
    typing.value = '';
  });

  // ---- The text on screen, mirrored for screen readers, the browser's find
  // and translation: running text (lines right under each other) as a region
  // headed by the line just above it (a window's title), every other piece as
  // a button that clicks its place. A new heading is announced politely.
  let texts = [];  // {x, y, w, h, text} in picture pixels
  let announced = '';

  function parseText(lines) {
    const out = [];
    for (const line of lines.split('\n')) {
      const m = /^(-?\d+) (-?\d+) (\d+) (\d+) (.*)$/.exec(line);
      if (m) out.push({x: +m[1], y: +m[2], w: +m[3], h: +m[4], text: m[5]});
    }
    return out;
  }

  // Blocks of running text: three or more pieces that start at one column,
  // each right under the one before (a blank line is a piece without text).
  function textBlocks() {
    const blocks = [];
    const used = new Set();
    const sorted = texts.slice().sort((a, b) => a.x - b.x || a.y - b.y);
    for (let i = 0; i < sorted.length; i++) {
      if (used.has(sorted[i])) continue;
      const lines = [sorted[i]];
      for (let j = i + 1; j < sorted.length; j++) {
        const last = lines[lines.length - 1], t = sorted[j];
        if (t.x !== last.x) break;
        if (t.y === last.y + last.h) lines.push(t);
      }
      if (lines.length < 3) continue;
      lines.forEach((t) => used.add(t));
      const y = lines[0].y, x = lines[0].x;
      const right = Math.max(...lines.map((t) => t.x + t.w));
      // Its heading: the nearest piece ending at most 4 pixels above it, over its columns.
      let heading = null;
      for (const t of texts) {
        if (used.has(t) || !t.text || t.y + t.h > y || y - (t.y + t.h) > 4 || t.x >= right || t.x + t.w <= x - 8) continue;
        if (!heading || t.y > heading.y) heading = t;
      }
      if (heading) used.add(heading);
      blocks.push({lines, heading});
    }
    return {blocks, used};
  }

  // The line height of running text at pixel (x, y), or 0 where there is none.
  function runningTextAt(x, y) {
    for (const b of textBlocks().blocks) {
      const first = b.lines[0], last = b.lines[b.lines.length - 1];
      const right = Math.max(...b.lines.map((t) => t.x + t.w));
      if (x >= first.x - 4 && x < right + 4 && y >= first.y && y < last.y + last.h) return first.h;
    }
    return 0;
  }

  function placeAt(el, t) {
    el.style.left = `${(t.x / 320) * 100}%`;
    el.style.top = `${(t.y / 200) * 100}%`;
    el.style.width = `${(t.w / 320) * 100}%`;
    el.style.height = `${(t.h / 200) * 100}%`;
  }

  // A click at the middle of a piece, as the left button gives it.
  function clickAt(t) {
    if (!running) return;
    const p = {x: Math.min(319, Math.max(0, t.x + (t.w >> 1))), y: Math.min(199, Math.max(0, t.y + (t.h >> 1))),
      inside: true};
    Module._kvx_web_pointer(p.x, p.y, 1, 0, 0);
    Module._kvx_web_pointer(p.x, p.y, 1, 1, 1);
    Module._kvx_web_pointer(p.x, p.y, 1, 1, -1);
    wake();
  }

  function showText() {
    const {blocks, used} = textBlocks();
    const nodes = [];
    for (const b of blocks) {
      const section = document.createElement('section');
      if (b.heading) {
        section.setAttribute('aria-label', b.heading.text);
        const h = document.createElement('h2');
        h.textContent = b.heading.text;
        placeAt(h, b.heading);
        section.appendChild(h);
      }
      for (const t of b.lines.filter((l) => l.text)) {
        const p = document.createElement('p');
        p.textContent = t.text;
        placeAt(p, t);
        section.appendChild(p);
      }
      nodes.push(section);
    }
    const rows = texts.filter((t) => !used.has(t) && /[\p{L}\p{N}]/u.test(t.text));
    if (rows.length) {
      const list = document.createElement('ul');
      for (const t of rows) {
        const li = document.createElement('li');
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = t.text;
        placeAt(button, t);
        button.addEventListener('click', () => clickAt(t));
        li.appendChild(button);
        list.appendChild(li);
      }
      nodes.push(list);
    }
    mirror.replaceChildren(...nodes);
    // The first block with a heading is the window the reader reads.
    const main = blocks.find((b) => b.heading);
    const title = main ? main.heading.text : '';
    const firstLine = main ? main.lines.find((l) => l.text) : null;
    if (title && title !== announced) announce.textContent = firstLine ? `${title}: ${firstLine.text}` : title;
    announced = title;
  }

  // The mirror lies over the picture, its font sized to a text line.
  function placeMirror() {
    const dpr = window.devicePixelRatio || 1;
    mirror.style.left = `${picture.x / dpr}px`;
    mirror.style.top = `${picture.y / dpr}px`;
    mirror.style.width = `${picture.w / dpr}px`;
    mirror.style.height = `${picture.h / dpr}px`;
    mirror.style.fontSize = `${Math.max(1, (picture.h / dpr / 200) * 8)}px`;
  }

  // ---- Sound that could not start (no device, or the browser's refusal)
  // is said in a note beside the picture and tried again at the next tap or key.
  function soundState() {
    if (!audio || finished) return;
    const blocked = audio.ctx.state !== 'running' && audioRunning;
    note.textContent = blocked ? 'No sound yet: the browser has not let it start. Tap or press a key to try again.' : '';
    if (note.style.display !== (blocked ? 'block' : 'none')) {
      note.style.display = blocked ? 'block' : 'none';
      layout();  // the picture makes room for it, or takes the room back
    }
  }
  function resumeSound() {
    if (audio && audio.ctx.state === 'suspended') audio.ctx.resume().then(soundState, soundState);
  }

  // ---- The host's side (host_web.cpp).
  const page = {
    sleep,
    present(rgba) {
      if (!firstPictureAt && rgba.some((v, i) => (i & 3) !== 3 && v !== 0)) {
        firstPictureAt = performance.now();
        if (offlineTimer > 0) {
          clearTimeout(offlineTimer);
          offlineTimer = setTimeout(keepOffline, 500);
        }
      }
      frameImage.data.set(rgba);
      frameCtx.putImageData(frameImage, 0, 0);
      ++presented;
      draw();
    },
    display(open) {
      displayOpen = !!open;
      if (!open) presented = 0;
      draw();
    },
    text(lines) {
      texts = parseText(lines);
      showText();
    },
    pointerOver(over) {
      screen.style.cursor = over ? 'none' : '';
    },
    audioStart() {
      if (!audioPossible) return 0;
      audioRunning = true;
      if (audio) restartAudioClock();
      setTimeout(soundState, 1000);  // a context that is let play runs by then
      return 1;
    },
    audioStop() {
      audioRunning = false;
      if (!audio) return;
      for (const q of audio.queued) q.source.stop();
      audio.queued = [];
    },
  };

  // ---- Start.
  function start(e) {
    if (running || !Module.calledRun) return;
    if (e) e.preventDefault();
    running = true;
    card.style.display = 'none';
    screen.focus();
    startedAt = e ? e.timeStamp : performance.now();  // when the click or key came
    // The sound starts with the program: the context is made inside the
    // click or key that started it, so the browser lets it play.
    openAudio();
    Module.callMain(programArgs);
  }
  let startedAt = 0, firstPictureAt = 0;
  card.addEventListener('click', start);
  window.addEventListener('keydown', (e) => {
    if (!running && Module.calledRun && !e.ctrlKey && !e.metaKey && !e.altKey && e.key !== 'Tab') start(e);
  }, true);

  // What the program says of itself, from the module once it is loaded and
  // before the program's start-up.
  function readProgram() {
    const text = (at) => Module.UTF8ToString(at);
    program.title = pageTitle || text(Module._kvx_web_title());
    program.called = text(Module._kvx_web_called());
    program.issueFolder = text(Module._kvx_web_issue_folder());
    program.issueFiles = [];
    for (let i = 0, n = Module._kvx_web_issue_files(); i < n; ++i)
      program.issueFiles.push(text(Module._kvx_web_issue_file(i)));
    if (pageIssueFiles && program.issueFiles.length) program.issueFiles = pageIssueFiles;
    document.title = program.title;
    screen.setAttribute('aria-label', program.title + ': the picture; its text follows');
    cardTitle.textContent = program.title;
  }

  // The issue's files, fetched from the folder of that name beside the page.
  // The program starts when the folder holds any of them (what is missing or
  // damaged then is the program's to report); with none, the page says where
  // they belong.
  function fetchIssue() {
    readProgram();
    if (!program.issueFiles.length) return;  // the program reads no issue
    const folder = program.issueFolder + '/';
    Module.addRunDependency('issue');
    Promise.all(program.issueFiles.map((name) =>
      fetch(folder + name).then((r) => (r.ok ? r.arrayBuffer() : null)).catch(() => null),
    )).then((files) => {
      if (!files.some(Boolean)) {
        showMessage(`No issue found. Its files (${program.issueFiles.join(', ')}) belong in the folder ` +
                    `${new URL(folder, location.href)} beside this page: put them there and reload it.`);
        return;  // the program is not started
      }
      Module.FS.mkdir('/' + program.issueFolder);
      files.forEach((data, i) =>
        data && Module.FS.writeFile('/' + folder + program.issueFiles[i], new Uint8Array(data)));
      Module.removeRunDependency('issue');
    });
  }

  var Module = window.Module = {
    kvxPage: page,
    arguments: [],
    preRun: [fetchIssue],
    print(text) {
      errors.push(text);
    },
    printErr(text) {
      errors.push(text);
    },
    onRuntimeInitialized() {
      if (message.style.display === 'flex') return;  // ended while starting (no issue)
      // A page that runs from its offline copy looks for a new version at
      // once (it takes over before the start); a first visit makes its copy
      // once the program has started, out of the way of the first picture.
      if (hadWorker) keepOffline();
      else offlineTimer = setTimeout(keepOffline, 3000);
      cardText.textContent = 'Click or press a key to start';
      if (!audioPossible) {
        const note = document.createElement('p');
        note.textContent = `This browser has no Web Audio output: ${program.called} will be silent.`;
        card.appendChild(note);
      }
    },
    onExit: finish,
    onAbort(what) {
      running = false;
      showMessage(`${program.title} stopped with an error: ` + what);
    },
  };

  // For tests and benchmarks: the picture as the program presented it, 320 x
  // 200 RGBA, and, with ?test, the sound output.
  window.kvxWeb = {
    frame: () => (presented ? Array.from(frameCtx.getImageData(0, 0, 320, 200).data) : null),
    presented: () => presented,
    // The middle of picture pixel (x, y) in the page's CSS pixels.
    clientPoint(x, y) {
      const r = screen.getBoundingClientRect();
      const dpr = screen.width / Math.max(1, r.width);
      return [r.left + (picture.x + ((x + 0.5) * picture.w) / 320) / dpr,
        r.top + (picture.y + ((y + 0.5) * picture.h) / 200) / dpr];
    },
    // The picture's rectangle in CSS pixels.
    pictureRect() {
      const r = screen.getBoundingClientRect();
      const dpr = screen.width / Math.max(1, r.width);
      return {x: r.left + picture.x / dpr, y: r.top + picture.y / dpr, w: picture.w / dpr, h: picture.h / dpr};
    },
    // The text on screen as the host last told it.
    texts: () => texts.map((t) => ({...t})),
    // From the start click to the first frame that is not all black, in ms.
    startToPicture: () => (firstPictureAt ? firstPictureAt - startedAt : null),
    audioLevel() {
      if (!audio || !audio.analyser) return null;
      const d = new Float32Array(audio.analyser.fftSize);
      audio.analyser.getFloatTimeDomainData(d);
      let s = 0;
      for (const v of d) s += v * v;
      return Math.sqrt(s / d.length);
    },
    spectrum() {
      if (!audio || !audio.analyser) return null;
      const d = new Float32Array(audio.analyser.frequencyBinCount);
      audio.analyser.getFloatFrequencyData(d);
      return Array.from(d);
    },
  };

  // ---- Offline: the service worker (sw.js) keeps this version's files. A
  // newer version found on a visit takes over before the program starts, and
  // the page loads again from it, so no run mixes files of two versions.
  // Registered once the module and the issue are loaded, so that the worker
  // finds them in the browser's cache (revalidated: a 304 each) and the
  // first visit loads nothing twice.
  const hadWorker = 'serviceWorker' in navigator && !!navigator.serviceWorker.controller;
  let offlineTimer = 0;
  function keepOffline() {
    clearTimeout(offlineTimer);
    offlineTimer = -1;
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    const takeOver = (w) => {
      if (!running && hadWorker) w.postMessage('take over');
    };
    const watch = (w) => {
      if (!w) return;
      if (w.state === 'installed') takeOver(w);
      else w.addEventListener('statechange', () => w.state === 'installed' && takeOver(w));
    };
    navigator.serviceWorker.register('sw.js').then((reg) => {
      watch(reg.waiting);
      watch(reg.installing);
      reg.addEventListener('updatefound', () => watch(reg.installing));
    }, () => {});  // no worker: the page works online as before
  }
  let reloading = false;
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (hadWorker && !running && !reloading) {
        reloading = true;
        location.reload();
      }
    });
  }

  layout();
  const script = document.createElement('script');
  script.src = programName + '.js';
  script.onerror = () => showMessage(`The program ${programName}.js could not be loaded.`);
  document.body.appendChild(script);
})();
