// The WebAssembly build against the native one: the same options, script and seed give the
// same frames, the same card sound and the same console text, checksum for checksum.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { digestNative, digestWasm, runDirCopy } from './support.mjs';

// Music, the menu, an article paged, a colour scheme, another tune, the end.
const tour = `10 key F1
200 key Down
230 key Enter
380 key Right
470 key Left
520 key Esc
600 key F2
640 key 2
700 mouse 100 168
705 press left
706 release left
800 press right
801 release right
900 key E
960 key Esc
`;

const cases = [
  { name: 'a tour with music', args: ['--seed', '5', '--frames', '1500'], script: tour },
  { name: 'no mouse driver, elite case, another seed', args: ['--seed', '77', '--frames', '400', '--no-mouse-driver', '/+'], script: '20 key F2\n300 key Down\n' },
];

for (const c of cases) {
  test(`the two builds agree: ${c.name}`, () => {
    const scriptFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'krol-digest-')), 'run.krs');
    fs.writeFileSync(scriptFile, c.script);
    const run = (digest) => {
      const dir = runDirCopy();
      try {
        return digest(['--dir', dir, '--script', scriptFile, ...c.args]);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    };
    const native = run(digestNative);
    const wasm = run(digestWasm);
    assert.match(native, /^end \d+ picture [0-9a-f]{16} sound [1-9]\d* [0-9a-f]{16}$/m);
    assert.equal(wasm, native);
  });
}
