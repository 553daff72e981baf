// The native side of the comparisons: the transcript tool's screens and frames of a key file.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const Root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const NativeTranscript = process.env.KEL_NATIVE_TRANSCRIPT ||
    path.join(Root, 'build/test/tools/kelvaranthos-transcript');
export const WasmTranscript = process.env.KEL_WASM_TRANSCRIPT ||
    path.join(Root, 'build/wasm/tools/kelvaranthos-transcript.js');
export const WebRoot = process.env.KEL_WEB_ROOT || path.join(Root, 'build/web');
export const Golden = path.join(Root, 'tests/golden');

export const FrameBytes = 640 * 480;

// Two 32-bit FNV-1a hashes (different offsets) of a frame's colour numbers. The page runs
// this same function on its canvas, so it may use nothing from outside itself.
export function frameHash(indices) {
  let a = 0x811c9dc5;
  let b = 0x01000193;
  for (let i = 0; i < indices.length; ++i) {
    a = Math.imul(a ^ indices[i], 0x01000193);
    b = Math.imul(b ^ indices[i] ^ (i & 0xff), 0x01000193);
  }
  return (a >>> 0).toString(16).padStart(8, '0') + (b >>> 0).toString(16).padStart(8, '0');
}

// The screens of a transcript: kind, cursor (row, column), beeps and the 25 rows.
export function parseTranscript(text) {
  const screens = [];
  for (const line of text.split('\n')) {
    const header = /^=== screen (\d+): (\w+) cursor (\d+),(\d+) beeps (\d+)$/.exec(line);
    if (header) {
      screens.push({
        kind: header[2], cursor: [Number(header[3]), Number(header[4])], beeps: Number(header[5]), rows: [],
      });
    } else if (screens.length > 0 && screens.at(-1).rows.length < 25) {
      screens.at(-1).rows.push(line);
    }
  }
  return screens;
}

// The tool's transcript and frames of a key file, given by name or as the keys' text; each
// screen gets the hash of its frame, and `frame(n)` reads one frame back for a diagnosis.
export function nativeScreens(keysText) {
  const work = mkdtempSync(path.join(tmpdir(), 'kel-frames-'));
  try {
    const keys = path.join(work, 'game.keys');
    writeFileSync(keys, keysText);
    const frames = path.join(work, 'frames');
    const transcript = execFileSync(NativeTranscript, ['--frames', frames, keys], {
      encoding: 'latin1', maxBuffer: 1 << 28,
    });
    const all = readFileSync(frames);
    const screens = parseTranscript(transcript);
    if (all.length !== screens.length * FrameBytes) {
      throw new Error(`${all.length} bytes of frames for ${screens.length} screens`);
    }
    screens.forEach((screen, n) => {
      screen.frame = all.subarray(n * FrameBytes, (n + 1) * FrameBytes);
      screen.hash = frameHash(screen.frame);
    });
    return screens;
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

export function goldenKeys(name) {
  return readFileSync(path.join(Golden, name + '.keys'), 'latin1');
}

export const Autoplay = process.env.KEL_NATIVE_AUTOPLAY ||
    path.join(Root, 'build/test/tools/kelvaranthos-autoplay');

// The whole keys of a game of Ann against one computer seat at the easy level, played
// natively by the autoplayer and the computer, and Ann's lines alone.
export function gameAgainstComputer() {
  const work = mkdtempSync(path.join(tmpdir(), 'kel-computer-'));
  try {
    const people = path.join(work, 'people.keys');
    const whole = execFileSync(Autoplay, ['--seed', '42', '--names', 'Ann', '--computer', '1:easy',
      '--people-keys', people], { encoding: 'latin1' });
    return { whole, people: readFileSync(people, 'latin1').split('\n').slice(0, -1) };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}
