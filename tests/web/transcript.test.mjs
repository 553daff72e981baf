// The transcript tool built for WebAssembly and run by node plays every golden key file
// exactly as the native tool does: the game's rules and numbers are the same there.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { Golden, NativeTranscript, WasmTranscript } from './lib/native.mjs';

const keyFiles = readdirSync(Golden).filter((name) => name.endsWith('.keys')).sort();

test('there are golden key files to play', () => {
  assert.ok(keyFiles.includes('game_two_players.keys'), keyFiles.join(' '));
});

for (const name of keyFiles) {
  test(`${name}: the WebAssembly transcript is the native one, byte for byte`, () => {
    const keys = path.join(Golden, name);
    const run = (command, args) => execFileSync(command, args, { maxBuffer: 1 << 26 });
    const native = run(NativeTranscript, [keys]);
    const wasm = run(process.execPath, ['--no-experimental-fetch', WasmTranscript, keys]);
    assert.ok(native.length > 0);
    assert.equal(wasm.toString('latin1'), native.toString('latin1'));
  });
}
