// A small HTTP server for the browser tests: serves the built front end
// (frontend/dist) on 127.0.0.1 at an ephemeral port, plus a table of routes
// that stand in for the browser back end.
//
//   node e2e/server.mjs          prints the address and serves until stopped
import { createServer } from 'node:http';
import { mkdtempSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { projectBackEndRoutes } from './projectBackEnd.mjs';

export const distDirectory = fileURLToPath(new URL('../frontend/dist/', import.meta.url));

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
};

// The browser build's policy: the desktop page's, less the script digests (a
// page that needs an inline script or handler fails here as it would on the
// desktop), plus WebAssembly compilation for the bounded script engine that
// runs script previews, which only the browser build offers.
const contentSecurityPolicy = [
  "default-src 'self'",
  "script-src 'self' 'wasm-unsafe-eval'",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data: blob:",
  "font-src 'self'",
  "connect-src 'self'",
  "object-src 'none'",
  "frame-src 'none'",
  "base-uri 'none'",
].join('; ');

/**
 * The back end's routes: each `{ method, path, handle(request, response) }`.
 * The browser build's project and audio storage (POST "/api/projects" and
 * "/api/audio-assets") belong here.
 */
export const backEndRoutes = [];

// The build names its asset files by their content, so a browser may keep
// them: a page that opens the editor again reads its code from the cache.
const keptFile = /^\/assets\/[^/]+-[A-Za-z0-9_-]{8}\.[a-z0-9]+$/;

function send(response, status, type, body, policy = contentSecurityPolicy, kept = false) {
  const caching = kept ? 'max-age=31536000, immutable' : 'no-store';
  response.writeHead(status, { 'Content-Type': type, 'Cache-Control': caching, 'Content-Security-Policy': policy });
  response.end(body);
}

async function serveFile(root, request, response, policy) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    send(response, 405, 'text/plain; charset=utf-8', 'Only GET and HEAD are served here.');
    return;
  }
  let relative;
  try {
    relative = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    send(response, 400, 'text/plain; charset=utf-8', 'The address is not valid.');
    return;
  }
  let path = normalize(join(root, relative));
  if (path !== root.replace(/[\\/]$/, '') && !path.startsWith(root.endsWith(sep) ? root : root + sep)) {
    send(response, 404, 'text/plain; charset=utf-8', 'Not found.');
    return;
  }
  try {
    if ((await stat(path)).isDirectory()) path = join(path, 'index.html');
    const body = await readFile(path);
    const kept = root === distDirectory && keptFile.test(relative);
    send(response, 200, contentTypes[extname(path).toLowerCase()] ?? 'application/octet-stream', request.method === 'HEAD' ? undefined : body, policy, kept);
  } catch {
    send(response, 404, 'text/plain; charset=utf-8', 'Not found.');
  }
}

/**
 * Starts serving; resolves with `{ url, close }` once it listens. With
 * `projectsRoot`, the project and audio back end works in that folder; files
 * are served under `policy`, by default the desktop page's.
 */
export async function startServer({ root = distDirectory, routes = backEndRoutes, projectsRoot, policy = contentSecurityPolicy } = {}) {
  if (projectsRoot) routes = [...routes, ...projectBackEndRoutes(projectsRoot)];
  const server = createServer((request, response) => {
    const { pathname } = new URL(request.url, 'http://localhost');
    const route = routes.find((candidate) => candidate.method === request.method && candidate.path === pathname);
    const handled = route ? route.handle(request, response) : serveFile(root, request, response, policy);
    Promise.resolve(handled).catch((error) => {
      if (!response.headersSent) send(response, 500, 'text/plain; charset=utf-8', String(error?.message ?? error));
      else response.destroy();
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const projectsRoot = mkdtempSync(join(tmpdir(), 'tavrin-projects-'));
  const { url } = await startServer({ projectsRoot });
  console.log(`Serving ${distDirectory} at ${url}/index.html, projects in ${projectsRoot}`);
}
