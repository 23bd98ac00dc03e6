// The browser tests' back end for project folders and their sound files:
// POST "/api/projects" and "/api/audio-assets" over the ".tvn" folders of one
// scratch directory, with the operations, refusals and answer bodies the
// editor's stores expect from the desktop host. Test support only.
import { randomUUID } from 'node:crypto';
import { constants } from 'node:fs';
import { cp, lstat, mkdir, open, readFile, readdir, rename, stat, unlink } from 'node:fs/promises';
import { dirname, join } from 'node:path';

const JSON_LIMIT = 32 * 1024 * 1024;
const WAV_LIMIT = 64 * 1024 * 1024;
const messages = {
  notSelected: 'Project folder was not selected by the user',
  changed: 'Project changed on disk; reopen or Save As to avoid overwriting changes',
  unsafe: 'Unsafe project-relative path',
  tooLarge: 'JSON exceeds 32 MiB limit',
  folderName: 'Invalid project folder name',
  missing: 'Missing argument',
  commitTarget: 'Invalid commit target',
  unknown: 'Unknown project operation',
  exists: 'A file or folder with this name already exists. Choose another name.',
  notFound: 'The file or folder no longer exists. It may have been moved, renamed or deleted.',
  audioEnvelope: 'Audio asset is missing or has an invalid WAV length or header.',
  audioLimit: 'Audio asset is missing or exceeds the WAV byte limit.',
  audioPath: 'Invalid project WAV asset path.',
  audioUnsaved: 'Save the project before storing audio.',
  audioBusy: 'Another audio transfer is in progress.',
};

class Refusal extends Error {}
const refuse = (message) => {
  throw new Refusal(message);
};

export function validFolderName(name) {
  return (
    typeof name === 'string' && name.length >= 4 && name.length <= 85 && name.endsWith('.tvn') && !name.startsWith('.') &&
    /^[A-Za-z0-9 ._-]+$/.test(name) && !name.slice(0, -4).includes('.')
  );
}

function checkPath(path) {
  if (typeof path !== 'string') refuse(messages.missing);
  if (!/^[A-Za-z0-9_.\-/]+$/.test(path) || path.startsWith('/') || path.split('/').some((part) => part === '' || part === '.' || part === '..')) {
    refuse(messages.unsafe);
  }
  return path;
}

// The editor's project-script rule: portable names under "scripts/" ending in ".ts".
const scriptPath = (path) =>
  path.startsWith('scripts/') && path.endsWith('.ts') &&
  path.split('/').every((part) => /^[A-Za-z0-9_-][A-Za-z0-9_.-]*$/.test(part) && !part.endsWith('.') && !/^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i.test(part));
const commitTarget = (path) => path === 'project.json' || path === '.tavrin/autosaves/latest.json' || /^scripts\/[A-Za-z0-9_\-/]+\.ts$/.test(path);

async function readBody(request, limit) {
  const parts = [];
  let length = 0;
  for await (const part of request) {
    length += part.length;
    if (length > limit) refuse('Request body too large');
    parts.push(part);
  }
  return Buffer.concat(parts);
}

async function readIfPresent(path) {
  try {
    return await readFile(path);
  } catch (error) {
    if (error.code === 'ENOENT') return null;
    throw error;
  }
}

async function writeNewSynced(path, bytes) {
  await mkdir(dirname(path), { recursive: true });
  let file;
  try {
    file = await open(path, constants.O_WRONLY | constants.O_CREAT | constants.O_EXCL, 0o644);
  } catch (error) {
    if (error.code === 'EEXIST') refuse(messages.exists);
    throw error;
  }
  try {
    await file.writeFile(bytes);
    await file.sync();
  } finally {
    await file.close();
  }
}

function osMessage(error) {
  if (error instanceof Refusal) return error.message;
  if (error?.code === 'ENOENT') return messages.notFound;
  if (error?.code === 'EEXIST') return messages.exists;
  return String(error?.message ?? error);
}

const KEPT_SNAPSHOTS = 10;
const REVISION = '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}';
const partPatterns = [
  ['scenes', new RegExp(`^(?:main|catalog)-(${REVISION})\\.json$`)],
  ['timelines', new RegExp(`^main-(${REVISION})\\.json$`)],
  ['vectors', new RegExp(`^(${REVISION})\\.json$`)],
];
const snapshotPattern = new RegExp(`^previous-${REVISION}\\.json$`);
const payloadPattern = /^[A-Za-z0-9_-][A-Za-z0-9_.-]*\.json$/;

/** Regular files of a folder with their lstat; links, folders and a missing folder give nothing. */
async function plainFiles(folder) {
  let entries;
  try {
    if (!(await lstat(folder)).isDirectory()) return [];
    entries = await readdir(folder, { withFileTypes: true });
  } catch (error) {
    if (error.code === 'ENOENT' || error.code === 'ENOTDIR') return [];
    throw error;
  }
  const files = [];
  for (const entry of entries.filter((item) => item.isFile())) {
    const info = await lstat(join(folder, entry.name), { bigint: true });
    if (info.isFile()) files.push({ name: entry.name, info });
  }
  return files;
}

/** What a manifest text names: its revision and the paths of its parts and assets. */
function noteManifest(text, kept) {
  let manifest;
  try {
    manifest = JSON.parse(text);
  } catch {
    return false;
  }
  if (manifest === null || typeof manifest !== 'object' || manifest.format !== 'tavrin-directory') return false;
  if (typeof manifest.revision === 'string') kept.revisions.add(manifest.revision);
  for (const key of ['scene', 'sceneCatalog', 'timeline', 'vectors']) {
    if (typeof manifest[key] === 'string') kept.paths.add(manifest[key]);
  }
  const assets = manifest.document?.assets;
  for (const asset of Array.isArray(assets) ? assets : []) {
    if (typeof asset?.path === 'string') kept.paths.add(asset.path);
  }
  return true;
}

/**
 * The host's removal of superseded revisions, by the same rules: the two
 * manifests and the ten newest snapshots are kept with everything they name;
 * files written since the oldest kept snapshot stay; only regular files with
 * the editor's names go, snapshots first.
 */
async function pruneFolder(folder) {
  const kept = { revisions: new Set(), paths: new Set() };
  for (const path of ['project.json', '.tavrin/autosaves/latest.json']) {
    const text = await readIfPresent(join(folder, path));
    if (text !== null && !noteManifest(text.toString('utf8'), kept)) refuse(`${path} is not a project manifest`);
  }
  const autosaves = join(folder, '.tavrin/autosaves');
  const snapshots = (await plainFiles(autosaves))
    .filter((file) => snapshotPattern.test(file.name))
    .sort((a, b) => (a.info.mtimeNs === b.info.mtimeNs ? (a.name < b.name ? 1 : -1) : a.info.mtimeNs < b.info.mtimeNs ? 1 : -1));
  const remove = snapshots.slice(KEPT_SNAPSHOTS).map((file) => join(autosaves, file.name));
  const keptSnapshots = snapshots.slice(0, KEPT_SNAPSHOTS);
  for (const file of keptSnapshots) noteManifest((await readFile(join(autosaves, file.name))).toString('utf8'), kept);
  const horizon = keptSnapshots.at(-1)?.info.mtimeNs;
  const unused = (file, path) => horizon !== undefined && file.info.nlink === 1n && file.info.mtimeNs < horizon && !kept.paths.has(path);
  for (const [sub, pattern] of partPatterns) {
    for (const file of await plainFiles(join(folder, sub))) {
      const revision = pattern.exec(file.name)?.[1];
      if (revision && !kept.revisions.has(revision) && unused(file, `${sub}/${file.name}`)) remove.push(join(folder, sub, file.name));
    }
  }
  for (const sub of ['assets/bitmaps', 'assets/fonts']) {
    for (const file of await plainFiles(join(folder, sub))) {
      if (payloadPattern.test(file.name) && unused(file, `${sub}/${file.name}`)) remove.push(join(folder, sub, file.name));
    }
  }
  const failures = [];
  for (const path of remove) {
    await unlink(path).catch((error) => error.code === 'ENOENT' || failures.push(`Cannot remove ${path.slice(folder.length + 1)}. ${osMessage(error)}`));
  }
  if (failures.length > 0) refuse(failures.length > 1 ? `${failures[0]} (and ${failures.length - 1} more)` : failures[0]);
}

/** The routes of a back end whose project folders live in `root`. */
export function projectBackEndRoutes(root) {
  const folderOf = async (name) => {
    if (!validFolderName(name)) refuse(messages.notSelected);
    const folder = join(root, name);
    try {
      if (!(await stat(folder)).isDirectory()) refuse(messages.notSelected);
    } catch (error) {
      if (error instanceof Refusal) throw error;
      refuse(messages.notSelected);
    }
    return folder;
  };

  const createSkeleton = async (folder) => {
    for (const part of ['scenes', 'timelines', 'symbols', 'vectors', 'scripts', 'assets/images', 'assets/audio', 'assets/video', 'assets/fonts', 'assets/imported', 'settings', '.tavrin/autosaves', '.tavrin/cache']) {
      await mkdir(join(folder, part), { recursive: true });
    }
    await writeNewSynced(join(folder, 'scripts/main.ts'), '// TypeScript source preserved; runtime planned for M5.\n');
    await writeNewSynced(join(folder, 'settings/export.json'), '{"format":"html"}\n');
  };

  const operations = {
    async list() {
      const entries = await readdir(root, { withFileTypes: true });
      return entries.filter((entry) => entry.isDirectory() && validFolderName(entry.name)).map((entry) => entry.name).sort();
    },
    async create(request) {
      if (!validFolderName(request.project)) refuse(messages.folderName);
      const folder = join(root, request.project);
      await mkdir(folder);
      await createSkeleton(folder);
      return request.project;
    },
    async duplicate(request) {
      if (!validFolderName(request.project)) refuse(messages.folderName);
      const source = await folderOf(request.source);
      const folder = join(root, request.project);
      await mkdir(folder);
      await cp(source, folder, { recursive: true, errorOnExist: true, force: false });
      return request.project;
    },
    async exists(request) {
      const target = join(await folderOf(request.project), checkPath(request.path));
      return (await readIfPresent(target).catch(() => Buffer.alloc(0))) !== null;
    },
    async listSnapshots(request) {
      const folder = await folderOf(request.project);
      const names = await readdir(join(folder, '.tavrin/autosaves')).catch(() => []);
      return names.filter((name) => snapshotPattern.test(name)).sort().map((name) => `.tavrin/autosaves/${name}`);
    },
    async listScripts(request) {
      const root = await folderOf(request.project);
      const found = [];
      const walk = async (relative) => {
        let entries;
        try {
          entries = await readdir(join(root, relative), { withFileTypes: true });
        } catch {
          return;
        }
        for (const entry of entries) {
          const path = `${relative}/${entry.name}`;
          if (entry.isDirectory()) await walk(path);
          else if (entry.isFile() && scriptPath(path)) found.push(path);
        }
      };
      await walk('scripts');
      return found.sort();
    },
    async read(request) {
      const target = join(await folderOf(request.project), checkPath(request.path));
      const bytes = await readFile(target);
      if (bytes.length > JSON_LIMIT) refuse(messages.tooLarge);
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    },
    async write(request) {
      const target = join(await folderOf(request.project), checkPath(request.path));
      if (typeof request.content !== 'string') refuse(messages.missing);
      if (Buffer.byteLength(request.content) > JSON_LIMIT) refuse(messages.tooLarge);
      await writeNewSynced(target, request.content);
      return true;
    },
    async commit(request) {
      const folder = await folderOf(request.project);
      const path = checkPath(request.path);
      if (!commitTarget(path)) refuse(messages.commitTarget);
      if (typeof request.content !== 'string') refuse(messages.missing);
      const target = join(folder, path);
      const current = await readIfPresent(target);
      const expected = request.expected ?? null;
      if (expected === null ? current !== null : current === null || !current.equals(Buffer.from(expected))) refuse(messages.changed);
      if (current !== null && !path.startsWith('scripts/')) {
        await writeNewSynced(join(folder, `.tavrin/autosaves/previous-${randomUUID()}.json`), current);
      }
      if (Buffer.byteLength(request.content) > JSON_LIMIT) refuse(messages.tooLarge);
      const staged = join(dirname(target), `${randomUUID()}.tmp`);
      await writeNewSynced(staged, request.content);
      await rename(staged, target);
      return null;
    },
    async prune(request) {
      await pruneFolder(await folderOf(request.project));
      return null;
    },
  };

  let audioBusy = false;
  const audioTarget = async (request) => {
    const folder = await folderOf(request.headers['x-tavrin-project']);
    const path = request.headers['x-tavrin-path'];
    if (typeof path !== 'string' || !/^assets\/audio\/[A-Za-z0-9_-]{1,200}\.wav$/.test(path)) refuse(messages.audioPath);
    if ((await readIfPresent(join(folder, 'project.json'))) === null) refuse(messages.audioUnsaved);
    return join(folder, path);
  };
  const wavEnvelope = (bytes) =>
    bytes.length >= 12 && bytes.length <= WAV_LIMIT && bytes.toString('latin1', 0, 4) === 'RIFF' &&
    bytes.toString('latin1', 8, 12) === 'WAVE' && bytes.readUInt32LE(4) === bytes.length - 8;

  const answer = (response, body) => {
    response.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
    response.end(JSON.stringify(body));
  };

  return [
    {
      method: 'POST',
      path: '/api/projects',
      async handle(request, response) {
        try {
          const body = JSON.parse((await readBody(request, JSON_LIMIT * 2)).toString('utf8'));
          const operation = Object.hasOwn(operations, body?.op) ? operations[body.op] : null;
          if (!operation) refuse(messages.unknown);
          const result = await operation(body);
          answer(response, { result: result === undefined ? null : result });
        } catch (error) {
          answer(response, { error: osMessage(error) });
        }
      },
    },
    {
      method: 'POST',
      path: '/api/audio-assets',
      async handle(request, response) {
        if (audioBusy) return answer(response, { error: messages.audioBusy });
        audioBusy = true;
        try {
          const target = await audioTarget(request);
          if (request.headers['x-tavrin-operation'] === 'read') {
            const bytes = await readIfPresent(target);
            if (bytes === null || bytes.length < 12 || bytes.length > WAV_LIMIT) refuse(messages.audioLimit);
            if (!wavEnvelope(bytes)) refuse(messages.audioEnvelope);
            response.writeHead(200, { 'Content-Type': 'audio/wav', 'Content-Length': String(bytes.length), 'Cache-Control': 'no-store' });
            response.end(bytes);
            return;
          }
          const bytes = await readBody(request, WAV_LIMIT);
          if (!wavEnvelope(bytes)) refuse(messages.audioEnvelope);
          await writeNewSynced(target, bytes);
          answer(response, { result: true });
        } catch (error) {
          response.writeHead(400, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
          response.end(JSON.stringify({ error: osMessage(error) }));
        } finally {
          audioBusy = false;
        }
      },
    },
  ];
}
