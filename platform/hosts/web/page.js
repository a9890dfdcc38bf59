// The web edition's page: loads the program's module (named by the page,
// index.html), then the issue's files the module names, shows the title
// card, and on the first click or key starts the program and its sound
// together. It draws the frames the host presents (host_web.cpp), hands it
// keys, pointer and wheel, and plays what it mixes.
//
// Address: ?test also exposes the sound output's level and spectrum to
// tests; every other parameter is an argument of the program (?p, ?+).
'use strict';

(function () {
  const kRate = 44100;
  // The sound is mixed up to kAheadMs ahead of the output whenever less than
  // kLowMs would be left by the program's next wake. A volume or song key is
  // heard kLowMs to kAheadMs later.
  const kAheadMs = 200, kLowMs = 100;
  const programName = document.currentScript.dataset.program;
  // What the program says of itself (main_web.cpp), read from the module
  // before it starts.
  const program = {title: programName, called: programName, issueFolder: '', issueFiles: []};

  // The page's own parameters; the rest are the program's.
  const kPageParams = ['test'];
  const params = location.search.slice(1).split('&').map(decodeURIComponent);
  const programArgs = params.filter((p) => p !== '' && !kPageParams.includes(p));
  const testing = params.includes('test');

  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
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
  let view = {x: 0, y: 0, w: 0, h: 0};
  let displayOpen = false;
  let presented = 0;

  function letterbox(w, h) {
    const v = w * 3 <= h * 4 ? {w: w, h: Math.floor(w * 3 / 4)} : {w: Math.floor(h * 4 / 3), h: h};
    v.x = Math.floor((w - v.w) / 2);
    v.y = Math.floor((h - v.h) / 2);
    return v;
  }

  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(stage.clientWidth * dpr));
    const h = Math.max(1, Math.round(stage.clientHeight * dpr));
    if (screen.width !== w || screen.height !== h) {
      screen.width = w;
      screen.height = h;
    }
    view = letterbox(w, h);
    const fx = Math.min(16, Math.max(1, Math.floor(view.w / 320)));
    const fy = Math.min(16, Math.max(1, Math.floor(view.h / 200)));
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
    screenCtx.drawImage(mid, view.x, view.y, view.w, view.h);
  }

  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
    screen.focus();
  }
  fullButton.addEventListener('click', toggleFullscreen);

  // The end of the program: an exit anywhere, also while it starts.
  const isExit = (e) => e instanceof Object && e.name === 'ExitStatus';
  let finished = false;
  function finish(status) {
    if (finished) return;
    finished = true;
    running = false;
    audioRunning = false;
    if (audio) audio.ctx.close();
    displayOpen = false;
    draw();
    showMessage(`${program.title} has ended (exit status ${status}). Reload the page to start it again.`);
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

  window.addEventListener('keydown', (e) => {
    if (!running) return;
    if (e.target === fullButton && (e.key === 'Enter' || e.key === ' ')) return;
    // The name into the module's buffer (63 bytes and a NUL), then the press.
    const name = new TextEncoder().encode(e.key).subarray(0, 63);
    const at = Module._kvx_web_key_name();
    Module.HEAPU8.set(name, at);
    Module.HEAPU8[at + name.length] = 0;
    const used = Module._kvx_web_key(mods(e));
    if (used === 2) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
    } else if (used === 1 && !e.ctrlKey && !e.metaKey && !/^F(5|11|12)$/.test(e.key)) {
      e.preventDefault();  // no scrolling, no quick find, no browser key
    }
    wake();
  });

  function pixelAt(e) {
    const r = screen.getBoundingClientRect();
    const sx = screen.width / Math.max(1, r.width);
    const sy = screen.height / Math.max(1, r.height);
    const rx = (e.clientX - r.left) * sx - view.x;
    const ry = (e.clientY - r.top) * sy - view.y;
    const inside = rx >= 0 && ry >= 0 && rx < view.w && ry < view.h;
    const x = Math.min(319, Math.max(0, Math.floor(rx * 320 / view.w)));
    const y = Math.min(199, Math.max(0, Math.floor(ry * 200 / view.h)));
    return {x, y, inside};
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

  // ---- The host's side (host_web.cpp).
  const page = {
    sleep,
    present(rgba) {
      if (!firstPictureAt && rgba.some((v, i) => (i & 3) !== 3 && v !== 0)) firstPictureAt = performance.now();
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
    pointerOver(over) {
      screen.style.cursor = over ? 'none' : '';
    },
    audioStart() {
      if (!audioPossible) return 0;
      audioRunning = true;
      if (audio) restartAudioClock();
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
    program.title = text(Module._kvx_web_title());
    program.called = text(Module._kvx_web_called());
    program.issueFolder = text(Module._kvx_web_issue_folder());
    program.issueFiles = [];
    for (let i = 0, n = Module._kvx_web_issue_files(); i < n; ++i)
      program.issueFiles.push(text(Module._kvx_web_issue_file(i)));
    document.title = program.title;
    screen.setAttribute('aria-label', program.title);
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

  layout();
  const script = document.createElement('script');
  script.src = programName + '.js';
  script.onerror = () => showMessage(`The program ${programName}.js could not be loaded.`);
  document.body.appendChild(script);
})();
