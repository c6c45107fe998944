// The page in a real browser (Debian's Chromium through playwright-core), served from
// 127.0.0.1: the picture against the native screenshot, keys and clicks, sound reaching the
// audio worklet, and the program's own end.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { chromiumOptions, krolNative, need, readPng, runDirCopy, serve, webDir } from './support.mjs';

const FRAME_W = 640;
const FRAME_H = 400;
const FRAME_SECONDS = 1 / 70;
let browser;
let server;

before(async () => {
  need(path.join(webDir, 'krol.wasm'), 'run scripts/build-web.sh');
  server = await serve(webDir);
  browser = await chromium.launch(chromiumOptions());
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function open(args) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(`${server.url}?args=${encodeURIComponent(args)}`);
  return { page, problems };
}

// Waits in the machine's frames, with room for a slow machine.
async function untilFrame(page, frame) {
  const now = await page.evaluate(() => window.krolStats.frame);
  const timeout = Math.max(0, frame - now) * FRAME_SECONDS * 1000 * 4 + 10000;
  await page.waitForFunction((n) => window.krolStats.frame >= n, frame, { timeout });
}

async function canvasRgb(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array((rgba.length / 4) * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4) {
      rgb[j++] = rgba[i];
      rgb[j++] = rgba[i + 1];
      rgb[j++] = rgba[i + 2];
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

function differingShare(a, b) {
  let differing = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) differing++;
  }
  return differing / (a.length / 3);
}

test('the menu is pixel for pixel the native screenshot of the same frame and seed', { timeout: 90000 }, async (t) => {
  const dir = runDirCopy();
  const shot = path.join(dir, 'menu.png');
  const native = krolNative(['--headless', '--dir', dir, '--seed', '7', '--frames', '600', '--shot', `600:${shot}`]);
  assert.equal(native.status, 0, native.stderr);
  const expected = readPng(shot);
  fs.rmSync(dir, { recursive: true, force: true });

  const { page, problems } = await open('--seed 7 --frames 600');
  await page.waitForFunction(() => window.krolStats.exitCode !== null, null, { timeout: 60000 });
  const stats = await page.evaluate(() => window.krolStats);
  assert.equal(stats.exitCode, 0, stats.diagnosticText);
  assert.equal(stats.frame, 600);
  const rgb = await canvasRgb(page);
  assert.equal(expected.width, FRAME_W);
  assert.equal(differingShare(rgb, expected.rgb), 0);
  assert.deepEqual(problems, []);
  t.diagnostic(`first frame ${stats.firstFrameMs.toFixed(0)} ms after the page began to load; ` +
    `main-thread time ${(stats.busyMs / stats.busyFrames).toFixed(2)} ms a frame`);
  await page.close();
});

// Below this row the falling dots move on every frame; above it the screen rests between
// inputs, so a browser screen and a native one of the same state can be compared exactly.
const RESTING_ROWS = 330;

function restingDiffers(a, b) {
  return differingShare(a.subarray(0, RESTING_ROWS * FRAME_W * 3), b.subarray(0, RESTING_ROWS * FRAME_W * 3));
}

// The pointer's image follows the music's beat, and the page's input lands some frames away
// from the native script's, so the two screens may show different pointer images. Pixels that
// differ only inside one 16 x 16 box (the pointer) count as the same screen; anything else
// differing is a real difference.
const POINTER_SIZE = 16;

function restingDiffersBesidesPointer(a, b) {
  let minX = FRAME_W, minY = RESTING_ROWS, maxX = -1, maxY = -1;
  for (let y = 0; y < RESTING_ROWS; ++y) {
    for (let x = 0; x < FRAME_W; ++x) {
      const i = (y * FRAME_W + x) * 3;
      if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) continue;
      minX = Math.min(minX, x); maxX = Math.max(maxX, x);
      minY = Math.min(minY, y); maxY = Math.max(maxY, y);
    }
  }
  if (maxX < 0) return 0;
  if (maxX - minX < POINTER_SIZE && maxY - minY < POINTER_SIZE) return 0;
  return restingDiffers(a, b);
}

// The same steps natively, each screen taken once it has come to rest.
const STEPS = [
  { name: 'the bar one down', input: 'key Down' },
  { name: 'an article', input: 'key Enter' },
  { name: 'back in the menu', input: 'key Esc' },
  { name: 'the article by a left click', input: 'mouse 100 168\n+1 press left\n+2 release left' },
  { name: 'back by a right click', input: 'press right\n+1 release right' },
];
const SETTLE_FRAMES = 150;

function nativeSteps(dir) {
  let script = '';
  const shots = [];
  STEPS.forEach((step, i) => {
    const at = 610 + i * (SETTLE_FRAMES + 10);
    for (const line of step.input.split('\n')) {
      const [first, ...rest] = line.split(' ');
      script += first.startsWith('+') ? `${at + Number(first.slice(1))} ${rest.join(' ')}\n` : `${at} ${line}\n`;
    }
    shots.push(path.join(dir, `step${i}.png`));
    script += `${at + SETTLE_FRAMES} shot ${shots[i]}\n`;
  });
  script += `${610 + STEPS.length * (SETTLE_FRAMES + 10)} key Esc\n`;
  fs.writeFileSync(path.join(dir, 'steps.krs'), script);
  const run = krolNative(['--headless', '--dir', dir, '--seed', '7', '--script', path.join(dir, 'steps.krs')]);
  assert.equal(run.status, 0, run.stderr);
  return { console: run.stdout, screens: shots.map((f) => readPng(f).rgb) };
}

test('keys and clicks page through the magazine, sound reaches the worklet, Esc ends it', { timeout: 120000 }, async (t) => {
  const dir = runDirCopy();
  const native = nativeSteps(dir);
  fs.rmSync(dir, { recursive: true, force: true });

  const { page, problems } = await open('--seed 7');
  await untilFrame(page, 600);
  const menu = await canvasRgb(page);
  const box = await page.locator('#screen').boundingBox();
  const at = (x, y) => [box.x + (x + 0.5) * box.width / FRAME_W, box.y + (y + 0.5) * box.height / FRAME_H];
  const actions = [
    () => page.keyboard.press('ArrowDown'),
    () => page.keyboard.press('Enter'),
    () => page.keyboard.press('Escape'),
    async () => {
      await page.mouse.move(...at(100, 168));
      await page.mouse.click(...at(100, 168));
    },
    () => page.mouse.click(...at(100, 168), { button: 'right' }),
  ];
  let previous = menu;
  for (let i = 0; i < STEPS.length; ++i) {
    await actions[i]();
    const frame = await page.evaluate(() => window.krolStats.frame);
    await untilFrame(page, frame + SETTLE_FRAMES);
    const screen = await canvasRgb(page);
    assert.ok(restingDiffers(screen, previous) > 0.001, `${STEPS[i].name}: the screen changed`);
    assert.equal(restingDiffersBesidesPointer(screen, native.screens[i]), 0, `${STEPS[i].name}: as natively`);
    previous = screen;
  }

  // F1 starts a tune: real sound arrives at the worklet and is played.
  await page.keyboard.press('F1');
  await page.waitForFunction(() => window.krolStats.worklet.peak > 0.01 && window.krolStats.worklet.played > 44100, null, { timeout: 20000 });
  const sound = await page.evaluate(() => window.krolStats);
  assert.ok(sound.soundRunning);
  assert.ok(sound.soundFramesSent >= sound.worklet.received);

  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.krolStats.exitCode !== null, null, { timeout: 20000 });
  const end = await page.evaluate(() => window.krolStats);
  assert.equal(end.exitCode, 0, end.diagnosticText);
  assert.equal(end.consoleText, native.console);
  assert.match(end.consoleText, /thanks for reading/);
  assert.equal(await page.locator('#end').isVisible(), true);
  assert.deepEqual(problems, []);
  t.diagnostic(`sound: ${end.worklet.received} frames at ${end.outputRate} Hz reached the worklet, ` +
    `${end.worklet.underruns} blocks ran dry`);
  await page.close();
});

test('the End button ends the program through its own shutdown, as closing the window does', { timeout: 60000 }, async () => {
  const { page, problems } = await open('--seed 3 /-');
  await untilFrame(page, 300);
  await page.click('#close');
  await page.waitForFunction(() => window.krolStats.exitCode !== null, null, { timeout: 20000 });
  const end = await page.evaluate(() => window.krolStats);
  assert.equal(end.exitCode, 0, end.diagnosticText);
  assert.match(end.consoleText, /thanks for reading/);
  assert.match(end.consoleText, /But will NOT be used/);  // "/-" reached the program
  assert.equal(end.diagnosticText, '');
  assert.equal(await page.locator('#end').isVisible(), true);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a bad option ends the page at once with the launcher\'s message', { timeout: 30000 }, async () => {
  const { page } = await open('--frames nonsense');
  await page.waitForFunction(() => window.krolStats.exitCode !== null, null, { timeout: 20000 });
  const end = await page.evaluate(() => window.krolStats);
  assert.equal(end.exitCode, 120);
  assert.match(end.diagnosticText, /^krol: .*frames/);
  assert.match(await page.locator('#end-text').textContent(), /exit code 120/);
  await page.close();
});
