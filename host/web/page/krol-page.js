// The page's half of the browser front end (host/web/browser/page_host.cpp is the other):
// loads the run directory's files, starts the program with the options in the page's address
// (?args=--seed 5 /-), paces it by the audio clock once sound plays (by the page's own clock
// before), shows its frames in the canvas, feeds it keys and the pointer, sends its sound to
// the audio worklet, and shows the console and the end screen. window.krolStats tells a test
// (or a curious reader) what happened.
'use strict';

(() => {
  const FRAME_W = 640;
  const FRAME_H = 400;
  // Sound queued ahead of the speakers: enough to ride out a slow frame or two.
  const LEAD_SECONDS = 0.08;
  // Further behind than this (a hidden tab, a slow machine), the machine skips ahead instead
  // of racing to catch up.
  const BEHIND_LIMIT = 0.25;
  // The page gets control back at least this often, however far behind the machine is.
  const MAX_FRAMES_PER_YIELD = 8;
  const KIND = { keyDown: 0, keyUp: 1, move: 2, buttonDown: 3, buttonUp: 4, blur: 5 };
  // Keys the magazine reads; the browser must not act on them as well (scroll, search, ...).
  const PC_CODES = /^(Key[A-Z]|Digit\d|F([1-9]|10)|Numpad.*|Arrow.*|Enter|Escape|Backspace|Tab|Space|Minus|Equal|Bracket.*|Backslash|Semicolon|Quote|Backquote|Comma|Period|Slash|Home|End|PageUp|PageDown|Insert|Delete)$/;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const stage = $('stage');
  const context2d = canvas.getContext('2d');
  const image = context2d.createImageData(FRAME_W, FRAME_H);
  const consoleBox = $('console');

  const stats = {
    firstFrameMs: null,     // from the start of the page's loading to its first frame
    frame: 0,               // the machine's last frame
    presents: 0,
    busyMs: 0,              // main-thread time inside the program
    busyFrames: 0,
    soundFramesSent: 0,     // frames posted to the worklet
    worklet: { received: 0, played: 0, underruns: 0, peak: 0 },
    soundRunning: false,
    outputRate: 0,
    exitCode: null,
    consoleText: '',
    diagnosticText: '',
  };
  window.krolStats = stats;

  let audio = null; // { context, node }
  let clockBase = null; // emulated seconds minus the clock, while paced
  let soundClock = false;
  let framesSinceYield = 0;
  let runStart = 0;
  let ended = false;
  let pointer = { x: 0, y: 0 };
  let square = false;
  let integer = false;
  let wantFullscreen = false;

  // ---- what the program calls (Module.krolPage) ----
  const events = [];
  let closeRequested = false;
  // Input waits here for the program's next frame; none is kept once the program has ended.
  function push(event) {
    if (!ended) events.push(event);
  }
  const page = {
    takeEvent: () => events.shift(),
    takeCloseRequest: () => {
      const asked = closeRequested;
      closeRequested = false;
      return asked;
    },
    outputRate: () => (audio ? audio.context.sampleRate : 48000),
    sound: (samples) => {
      if (!soundClock || !audio) return; // nobody hears it yet (autoplay rules)
      const copy = samples.slice();
      stats.soundFramesSent += copy.length / 2;
      audio.node.port.postMessage(copy, [copy.buffer]);
    },
    present: (rgba) => {
      image.data.set(rgba);
      context2d.putImageData(image, 0, 0);
      stats.presents++;
      if (stats.firstFrameMs === null) {
        stats.firstFrameMs = performance.now();
        $('status').textContent = '';
      }
    },
    ahead: (seconds, frame) => {
      stats.frame = frame;
      stats.busyFrames++;
      if (soundClock && audio.context.state !== 'running') {
        // The browser stopped the sound (another tab took the device, say): its clock stands
        // still, so the page's own takes over again.
        soundClock = false;
        stats.soundRunning = false;
        clockBase = null;
      }
      if (!soundClock && audio && audio.context.state === 'running') {
        // Sound starts: from here the speakers set the pace, with LEAD_SECONDS queued.
        soundClock = true;
        stats.soundRunning = true;
        clockBase = seconds - audio.context.currentTime + LEAD_SECONDS;
      }
      const now = soundClock ? audio.context.currentTime : performance.now() / 1000;
      if (clockBase === null) clockBase = seconds - now;
      let ahead = seconds - clockBase - now;
      if (ahead < -BEHIND_LIMIT) {
        clockBase = seconds - now;
        ahead = 0;
      }
      if (ahead > 0 || ++framesSinceYield >= MAX_FRAMES_PER_YIELD) {
        framesSinceYield = 0;
        stats.busyMs += performance.now() - runStart;
        return true;
      }
      return false;
    },
    nextFrame: () =>
      new Promise((resolve) =>
        requestAnimationFrame(() => {
          runStart = performance.now();
          resolve();
        })),
    pointerSet: (x, y) => {
      // The page cannot move the reader's pointer; the locked pointer moves on from here.
      pointer = { x, y };
    },
    view: (squarePixels, integerScale, fullscreen) => {
      square = squarePixels;
      integer = integerScale;
      wantFullscreen = fullscreen;
      $('square').checked = square;
      $('integer').checked = integer;
      layout();
    },
    text: (text, diagnostic) => {
      const span = document.createElement('span');
      if (diagnostic) span.className = 'diagnostic';
      span.textContent = text;
      consoleBox.appendChild(span);
      consoleBox.scrollTop = consoleBox.scrollHeight;
      if (diagnostic) stats.diagnosticText += text;
      else stats.consoleText += text;
    },
    ended: (code) => {
      ended = true;
      stats.exitCode = code;
      $('end-text').textContent =
        code === 0 ? 'The magazine has ended.' : `The magazine has ended (exit code ${code}).`;
      $('end').hidden = false;
      $('sound-hint').hidden = true;
      if (document.pointerLockElement) document.exitPointerLock();
      // Nothing more will play; the worklet's figures stay as they were at the end.
      if (audio) audio.context.suspend().catch(() => {});
    },
  };

  // ---- the picture ----
  function layout() {
    const full = document.fullscreenElement === stage;
    const width = full ? window.innerWidth : stage.clientWidth;
    const height = full ? window.innerHeight : Math.max(400, window.innerHeight - 120);
    const logicalH = square ? FRAME_H : 480;
    let scale = Math.min(width / FRAME_W, height / logicalH);
    if (integer) scale = Math.max(1, Math.floor(scale));
    canvas.style.width = `${Math.floor(FRAME_W * scale)}px`;
    canvas.style.height = `${Math.floor(logicalH * scale)}px`;
    canvas.style.imageRendering = integer ? 'pixelated' : 'auto';
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen().catch(() => {});
  }

  // ---- sound: allowed to start only on the reader's first key or click ----
  async function prepareAudio() {
    try {
      const context = new AudioContext({ latencyHint: 'interactive' });
      await context.audioWorklet.addModule('krol-audio.js');
      const node = new AudioWorkletNode(context, 'krol-card-output', { outputChannelCount: [2] });
      node.connect(context.destination);
      node.port.onmessage = (e) => { stats.worklet = e.data; };
      audio = { context, node };
      stats.outputRate = context.sampleRate;
      if (context.state !== 'running') $('sound-hint').hidden = false;
    } catch (error) {
      page.text(`krol: no sound: ${error}\n`, true);
    }
  }

  function gesture() {
    if (wantFullscreen && !document.fullscreenElement) {
      wantFullscreen = false;
      toggleFullscreen();
    }
    if (audio && audio.context.state !== 'running') {
      audio.context.resume().then(() => { $('sound-hint').hidden = true; }, () => {});
    }
  }

  // ---- keys ----
  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState('CapsLock') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
  }

  window.addEventListener('keydown', (e) => {
    gesture();
    if (e.code === 'Enter' && e.altKey) {
      toggleFullscreen();
      e.preventDefault();
      return;
    }
    if (ended || e.metaKey) return;
    // Ctrl combinations stay the browser's too (reload, copy, ...); the program still gets them.
    if (PC_CODES.test(e.code) && !e.ctrlKey) e.preventDefault();
    if (!e.repeat) push({ kind: KIND.keyDown, code: e.code, modifiers: modifiers(e) });
  });
  window.addEventListener('keyup', (e) => {
    push({ kind: KIND.keyUp, code: e.code });
  });
  window.addEventListener('blur', () => push({ kind: KIND.blur }));

  // ---- the pointer: the host's own over the canvas (hidden: the program draws one), or
  // locked to the canvas when asked, moving on from where the program last put it ----
  function clamp(v, hi) { return Math.max(0, Math.min(hi - 1, Math.floor(v))); }
  function framePoint(e) {
    const r = canvas.getBoundingClientRect();
    if (document.pointerLockElement === canvas) {
      pointer = {
        x: clamp(pointer.x + e.movementX * FRAME_W / r.width, FRAME_W),
        y: clamp(pointer.y + e.movementY * FRAME_H / r.height, FRAME_H),
      };
    } else {
      pointer = {
        x: clamp((e.clientX - r.left) * FRAME_W / r.width, FRAME_W),
        y: clamp((e.clientY - r.top) * FRAME_H / r.height, FRAME_H),
      };
    }
    return pointer;
  }
  canvas.addEventListener('mousemove', (e) => {
    const p = framePoint(e);
    push({ kind: KIND.move, x: p.x, y: p.y });
  });
  canvas.addEventListener('mousedown', (e) => {
    gesture();
    canvas.focus();
    if ($('lock').checked && document.pointerLockElement !== canvas) {
      canvas.requestPointerLock();
    }
    if (e.button !== 0 && e.button !== 2) return;
    const p = framePoint(e);
    push({ kind: KIND.move, x: p.x, y: p.y });
    push({ kind: KIND.buttonDown, button: e.button === 0 ? 0 : 1 });
    e.preventDefault();
  });
  window.addEventListener('mouseup', (e) => {
    if (e.button !== 0 && e.button !== 2) return;
    push({ kind: KIND.buttonUp, button: e.button === 0 ? 0 : 1 });
  });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // ---- controls ----
  $('fullscreen').addEventListener('click', toggleFullscreen);
  // As closing the window: the program ends through its own shutdown; a second press stops it.
  $('close').addEventListener('click', () => { closeRequested = true; });
  $('square').addEventListener('change', (e) => { square = e.target.checked; layout(); });
  $('integer').addEventListener('change', (e) => { integer = e.target.checked; layout(); });
  $('again').addEventListener('click', () => window.location.reload());
  document.addEventListener('fullscreenchange', layout);
  window.addEventListener('resize', layout);
  layout();

  // ---- start ----
  function programArguments() {
    const text = new URLSearchParams(window.location.search).get('args') || '';
    return text.split(/\s+/).filter((a) => a.length > 0);
  }

  async function loadRunFiles() {
    const names = await (await fetch('run/files.json')).json();
    return Promise.all(names.map(async (name) => {
      const response = await fetch(`run/${encodeURIComponent(name)}`);
      if (!response.ok) throw new Error(`cannot load run/${name}: ${response.status}`);
      return { name, data: new Uint8Array(await response.arrayBuffer()) };
    }));
  }

  async function start() {
    const [files] = await Promise.all([loadRunFiles(), prepareAudio()]);
    $('status').textContent = 'Starting…';
    await createKrol({
      arguments: programArguments(),
      krolPage: page,
      preRun: [(module) => {
        runStart = performance.now();
        module.FS.mkdir('/run');
        for (const f of files) module.FS.writeFile(`/run/${f.name}`, f.data);
      }],
      print: (line) => page.text(`${line}\n`, false),
      printErr: (line) => page.text(`${line}\n`, true),
    });
  }

  runStart = performance.now();
  start().catch((error) => {
    $('status').textContent = 'The magazine could not start.';
    page.text(`krol: ${error}\n`, true);
  });
})();
