// A static server for the page, with the headers that make it cross-origin
// isolated (shared memory, so the threaded engine) and nothing else to
// install:  node web/serve.mjs [--port 8080] [--engine FOLDER]
// The page is this folder; /engine/ is the folder of the engine files: the
// one given, else engine/ here (a release), else build-web/ of the source tree.
// A page asked for with ?isolation=off comes without the headers, as from a
// server that does not send them: the page then runs the single-threaded engine.
import { createServer } from 'node:http';
import { createReadStream, existsSync, statSync } from 'node:fs';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
function option(name, fallback) {
  const index = args.indexOf(name);
  return index >= 0 && args[index + 1] ? args[index + 1] : fallback;
}
const port = Number(option('--port', process.env.PORT || 8080));
const engineDir = resolve(option('--engine', existsSync(join(here, 'engine')) ? join(here, 'engine')
                                                                               : join(here, '../build-web')));
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.json': 'application/json', '.png': 'image/png',
  '.svg': 'image/svg+xml', '.map': 'application/json',
};

// The file under `base` that `path` names; null outside it.
function fileUnder(base, path) {
  const file = normalize(join(base, path));
  return file === base || file.startsWith(base + sep) ? file : null;
}

const server = createServer((request, response) => {
  const url = new URL(request.url, 'http://localhost');
  let path = decodeURIComponent(url.pathname);
  if (path.endsWith('/')) path += 'index.html';
  const file = path.startsWith('/engine/') ? fileUnder(engineDir, path.slice('/engine/'.length))
                                           : fileUnder(here, path);
  const headers = { 'Cache-Control': 'no-cache', 'Cross-Origin-Resource-Policy': 'same-origin' };
  if (url.searchParams.get('isolation') !== 'off') {
    headers['Cross-Origin-Opener-Policy'] = 'same-origin';
    headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
  }
  if (!file || !existsSync(file) || !statSync(file).isFile()) {
    response.writeHead(404, { ...headers, 'Content-Type': 'text/plain' });
    response.end('not found: ' + path + '\n');
    return;
  }
  response.writeHead(200, { ...headers, 'Content-Type': TYPES[extname(file)] || 'application/octet-stream' });
  createReadStream(file).pipe(response);
});
server.listen(port, '127.0.0.1', () => {
  const address = server.address();
  console.log(`Vaskor's page: http://localhost:${address.port}/ (engine files from ${engineDir})`);
});
