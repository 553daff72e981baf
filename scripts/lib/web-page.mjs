// node scripts/lib/web-page.mjs WASM-BUILD OUTPUT
//
// Puts the page together in OUTPUT (build/web/) from web/ and the Emscripten build in
// WASM-BUILD (build/wasm/): the page's files, the icons drawn by the icon tool from the game's
// font, the service worker with the name of this build (a hash of every other file) and the
// list of files it keeps, the scripts and the style sheet minified, and beside each file that compresses (the icons' PNGs are not compressed inside) a FILE.gz
// and a FILE.br (Brotli, a fifth smaller again on the module) for the server.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants as zlib, gzipSync } from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const [build, output] = process.argv.slice(2).map((name) => path.resolve(name));
if (!build || !output) {
  console.error('usage: node web-page.mjs WASM-BUILD OUTPUT');
  process.exit(2);
}

rmSync(output, { recursive: true, force: true });
mkdirSync(output, { recursive: true });
for (const file of ['index.html', 'style.css', 'manifest.webmanifest']) {
  copyFileSync(path.join(root, 'web', file), path.join(output, file));
}
// The game without online rooms, loaded on a visit that plays at this keyboard, and with them.
for (const file of ['kelvaranthos.js', 'kelvaranthos.wasm', 'kelvaranthos-rooms.js', 'kelvaranthos-rooms.wasm']) {
  copyFileSync(path.join(build, 'app', file), path.join(output, file));
}
// The online rooms' client, bundled by the build.
copyFileSync(path.join(build, 'online.js'), path.join(output, 'online.js'));

// Emscripten's glue and the page's own scripts come with their names and comments whole; the
// bundler that made online.js shortens them (a tenth off the glue, half off the page's script,
// as sent), names seen from outside a script's scope left as they are.
const esbuild = path.join(root, 'web', 'online', 'node_modules', '.bin', 'esbuild');
const minified = (text, loader) => execFileSync(esbuild,
    ['--minify', '--target=es2020', '--log-level=error', `--loader=${loader}`], { input: text, encoding: 'utf8' });
const rewrite = (file, change) => writeFileSync(path.join(output, file),
    change(readFileSync(path.join(output, file), 'utf8')));
for (const file of ['kelvaranthos.js', 'kelvaranthos-rooms.js']) {
  rewrite(file, (text) => minified(text, 'js'));
}
rewrite('style.css', (text) => minified(text, 'css'));
rewrite('index.html', (text) => text.replace(/<script>([^]*?)<\/script>/,
    (whole, script) => `<script>${minified(script, 'js').trimEnd()}</script>`));

// The sizes browsers ask for: the tab's icon (the SVG, and 32 where SVG is not taken), the
// manifest's 192 and 512, and the maskable ones, whose picture keeps inside a launcher's mask.
const icon = path.join(build, 'platform', 'kelvaranthos-icon.js');
const icons = [
  [['svg'], 'icon.svg'],
  [['32'], 'icon-32.png'],
  [['192'], 'icon-192.png'],
  [['512'], 'icon-512.png'],
  [['--maskable', '192'], 'icon-maskable-192.png'],
  [['--maskable', '512'], 'icon-maskable-512.png'],
];
for (const [form, file] of icons) {
  // Emscripten's node build reads its .wasm from the disk only without node's fetch.
  execFileSync(process.execPath, ['--no-experimental-fetch', icon, ...form, path.join(output, file)],
      { stdio: 'inherit' });
}

const files = readdirSync(output).sort();
const hash = createHash('sha256');
for (const file of files) {
  hash.update(file + '\0').update(readFileSync(path.join(output, file))).update('\0');
}
const worker = readFileSync(path.join(root, 'web', 'service-worker.js'), 'utf8')
    .replace('@BUILD@', hash.digest('hex').slice(0, 16))
    .replace("['@FILES@']", JSON.stringify(files));
writeFileSync(path.join(output, 'service-worker.js'), minified(worker, 'js'));

for (const file of [...files, 'service-worker.js']) {
  const plain = readFileSync(path.join(output, file));
  const packed = gzipSync(plain, { level: 9 });
  if (packed.length < plain.length) {
    writeFileSync(path.join(output, file + '.gz'), packed);
  }
  const squeezed = brotliCompressSync(plain, {
    params: {
      [zlib.BROTLI_PARAM_QUALITY]: zlib.BROTLI_MAX_QUALITY,
      [zlib.BROTLI_PARAM_LGWIN]: zlib.BROTLI_MAX_WINDOW_BITS,
      [zlib.BROTLI_PARAM_SIZE_HINT]: plain.length,
    },
  });
  if (squeezed.length < plain.length) {
    writeFileSync(path.join(output, file + '.br'), squeezed);
  }
}
