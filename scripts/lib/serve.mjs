// node scripts/lib/serve.mjs DIRECTORY [PORT [HOST]]
//
// Serves the files of DIRECTORY at http://HOST:PORT/ (127.0.0.1 and 8000; 0 takes a free
// port) and prints the address. The tests import `serve` to run the same server on a free port.
//
// A file is sent compressed to a browser that takes it: FILE.br beside it (Brotli) to one that
// takes br, else FILE.gz beside it, or compressed with gzip on the way when the build left no
// FILE.gz there. Each answer carries an ETag and a
// Last-Modified and asks the browser to check them before it uses its copy, so a second
// visit gets "304 Not Modified" and nothing else for every file that has not changed.
import { createReadStream, promises as fs } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { createGzip } from 'node:zlib';

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

async function fileStat(file) {
  return fs.stat(file).then((stat) => (stat.isFile() ? stat : null), () => null);
}

function takes(request, wanted) {
  return (request.headers['accept-encoding'] || '').split(',').some((part) => {
    const [coding, ...parameters] = part.trim().toLowerCase().split(';');
    const quality = parameters.map((p) => /^\s*q=([\d.]+)\s*$/.exec(p)).find(Boolean);
    return (coding.trim() === wanted || coding.trim() === '*') && (!quality || Number(quality[1]) > 0);
  });
}

// The form a file is sent in: its Brotli or gzip file beside it, gzip on the way, or itself.
async function chooseForm(request, file) {
  if (takes(request, 'br')) {
    const stat = await fileStat(file + '.br');
    if (stat) {
      return { encoding: 'br', source: file + '.br', stat };
    }
  }
  if (takes(request, 'gzip')) {
    const stat = await fileStat(file + '.gz');
    return { encoding: 'gzip', source: stat ? file + '.gz' : null, stat };
  }
  return { encoding: '', source: file, stat: null };
}

// A validator of the file's size and time with the form it is sent in: the compressed and the
// plain answers are different bodies and must not share an ETag.
function entityTag(stat, encoding) {
  return `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}${encoding ? '-' + encoding : ''}"`;
}

function unchanged(request, tag, stat) {
  const match = request.headers['if-none-match'];
  if (match !== undefined) {
    return match.split(',').some((candidate) => candidate.trim().replace(/^W\//, '') === tag);
  }
  const since = Date.parse(request.headers['if-modified-since'] || '');
  return !Number.isNaN(since) && Math.floor(stat.mtimeMs / 1000) * 1000 <= since;
}

export function serve(directory, port = 0, host = '127.0.0.1') {
  const root = path.resolve(directory);
  const server = createServer(async (request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400, { 'Content-Type': 'text/plain' }).end('bad address\n');
      return;
    }
    const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    const type = Types[path.extname(file)];
    let stat = null;
    if (type && file.startsWith(root + path.sep) && (request.method === 'GET' || request.method === 'HEAD')) {
      stat = await fileStat(file);
    }
    if (stat === null) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    const { encoding, source, stat: packed } = await chooseForm(request, file);
    const tag = entityTag(packed || stat, encoding);
    const headers = {
      'Content-Type': type,
      'Cache-Control': 'no-cache',
      ETag: tag,
      'Last-Modified': new Date(stat.mtimeMs).toUTCString(),
      Vary: 'Accept-Encoding',
    };
    if (encoding) {
      headers['Content-Encoding'] = encoding;
    }
    if (unchanged(request, tag, stat)) {
      response.writeHead(304, headers).end();
      return;
    }
    if (source) {
      headers['Content-Length'] = (packed || stat).size;
    }
    response.writeHead(200, headers);
    if (request.method === 'HEAD') {
      response.end();
    } else if (!source) {
      createReadStream(file).pipe(createGzip()).pipe(response);
    } else {
      createReadStream(source).pipe(response);
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      resolve({ server, url: `http://${host}:${server.address().port}/` });
    });
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [directory, port = '8000', host = '127.0.0.1'] = process.argv.slice(2);
  if (!directory || !/^\d+$/.test(port)) {
    console.error('usage: node serve.mjs DIRECTORY [PORT [HOST]]');
    process.exit(2);
  }
  serve(directory, Number(port), host).then(
    ({ url }) => console.log(`Serving ${directory} at ${url} (Ctrl-C stops)`),
    (error) => {
      console.error(`cannot serve at port ${port}: ${error.message}`);
      process.exit(1);
    });
}
