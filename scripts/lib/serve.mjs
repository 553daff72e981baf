// node scripts/lib/serve.mjs DIRECTORY [PORT [HOST]]
//
// Serves the files of DIRECTORY at http://HOST:PORT/ (127.0.0.1 and 8000; 0 takes a free port)
// and prints the address. The tests import `serve` to run the same server on a free port.
import { createReadStream, promises as fs } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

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
    let found = false;
    if (type && file.startsWith(root + path.sep) && (request.method === 'GET' || request.method === 'HEAD')) {
      found = await fs.stat(file).then((s) => s.isFile(), () => false);
    }
    if (!found) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-cache' });
    if (request.method === 'HEAD') {
      response.end();
    } else {
      createReadStream(file).pipe(response);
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
