// What the browser build's tests share: where the builds are, a static file server on
// 127.0.0.1, Chromium found on PATH (or KROL_CHROMIUM), a PNG reader, and the two builds'
// programs.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const here = path.dirname(new URL(import.meta.url).pathname);
export const root = path.resolve(here, '../..');
export const nativeDir = process.env.KROL_BUILD_DIR || path.join(root, 'build');
export const wasmDir = process.env.KROL_WASM_BUILD_DIR || path.join(root, 'build-wasm');
export const webDir = process.env.KROL_WEB_DIR || path.join(root, 'build-web');

export function need(file, hint) {
  if (!fs.existsSync(file)) throw new Error(`${file} is missing: ${hint}`);
  return file;
}

// A copy of the native run directory: a stopped run leaves the program's content file behind.
export function runDirCopy() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'krol-web-run-'));
  for (const name of fs.readdirSync(path.join(nativeDir, 'run'))) {
    if (/\.(rix|mod|s3m|xm)$/i.test(name)) {
      fs.copyFileSync(path.join(nativeDir, 'run', name), path.join(dir, name));
    }
  }
  return dir;
}

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json', '.txt': 'text/plain; charset=utf-8',
};

export async function serve(dir) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const file = path.join(dir, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
    const target = file.endsWith(path.sep) ? path.join(file, 'index.html') : file;
    fs.readFile(target, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'content-type': types[path.extname(target)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

export function findChromium() {
  if (process.env.KROL_CHROMIUM) return process.env.KROL_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  throw new Error('no Chromium on PATH (scripts/install-deps.sh --browser-test, or set KROL_CHROMIUM)');
}

// The flags the closed network here needs; the sandbox stays on unless we are root.
export function chromiumOptions() {
  const root = process.getuid?.() === 0;
  return {
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !root,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  };
}

// 8-bit RGB or RGBA PNGs (what the native screenshots are) as RGB.
export function readPng(file) {
  const bytes = fs.readFileSync(file);
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) {
        throw new Error(`${file}: not a plain 8-bit RGB PNG`);
      }
      channels = body[9] === 2 ? 3 : 4;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 0xFF;
    }
  }
  if (channels === 3) return { width, height, rgb: pixels };
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) pixels.copy(rgb, i * 3, i * 4, i * 4 + 3);
  return { width, height, rgb };
}

export function krolNative(args) {
  const krol = need(path.join(nativeDir, 'apps/krol/krol'), 'run scripts/build.sh');
  return spawnSync(krol, args, { encoding: 'utf8' });
}

export function digestNative(args) {
  const exe = need(path.join(nativeDir, 'apps/krolweb/krol_digest'), 'run scripts/build.sh');
  return execFileSync(exe, args, { encoding: 'utf8' });
}

export function digestWasm(args) {
  const js = need(path.join(wasmDir, 'apps/krolweb/krol_digest.js'), 'run scripts/build-web.sh');
  return execFileSync(process.execPath, ['--no-experimental-fetch', js, ...args], { encoding: 'utf8' });
}
