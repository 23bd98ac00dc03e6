// The project folder format: a manifest that names the part files of one
// save (open scene, scene catalog, timeline, vectors), the part files under
// a fresh revision name, and one payload file per embedded bitmap or font.
// Every save writes new part files and then swaps the manifest in one
// compare-and-swap commit; nothing here deletes or rewrites a file.
import { isPlainRecord } from '../base/plainData';
import { checkProjectPath, newId } from './project';
import type { ProjectStore } from './projectStore';
import type { Asset, Layer, LayerKey, Project, SceneCatalog } from './records';
import { sceneCatalogOf } from './scenes';
import { upgradeProject } from './upgradeProject';
import { checkProject } from './validateProject';

export const MANIFEST_PATH = 'project.json';
export const AUTOSAVE_MANIFEST_PATH = '.tavrin/autosaves/latest.json';
export const MANIFEST_FORMAT = 'tavrin-directory';
const BITMAP_PAYLOAD_LIMIT = 2_800_000 + 100;
const FONT_PAYLOAD_LIMIT = 'data:font/ttf;base64,'.length + 4 * Math.ceil((1024 * 1024) / 3) + 100;

export interface ProjectManifest {
  format: typeof MANIFEST_FORMAT;
  schemaVersion: number;
  revision: string;
  savedAt: string;
  document: Record<string, unknown>;
  scene: string;
  sceneCatalog?: string;
  timeline: string;
  vectors: string;
}

export interface KeyRef {
  frame: number;
  ref: string;
  openMotionTween?: unknown;
}

export interface SavedFolder {
  manifest: string;
  warning: string | null;
}

export interface LoadedFolder {
  document: Project;
  manifest: string;
  missing: string[];
}

export function manifestPath(autosave: boolean): string {
  return autosave ? AUTOSAVE_MANIFEST_PATH : MANIFEST_PATH;
}

/** Manifest and part files: two-space indentation and one final line feed. */
export function partText(value: unknown): string {
  return `${JSON.stringify(value, null, 2)}\n`;
}

// The texts of frozen records as members of a part's top-level record. A
// frozen record never changes, and an edit replaces only the records on its
// way (structural sharing), so a save re-uses the texts of every key it did
// not touch.
const memberTexts = new WeakMap<object, string>();

function memberText(value: unknown): string {
  const cached = typeof value === 'object' && value !== null ? memberTexts.get(value) : undefined;
  if (cached !== undefined) return cached;
  // One level down: every line after the first is indented once more.
  const text = (JSON.stringify(value, null, 2) as string).replace(/\n/g, '\n  ');
  if (typeof value === 'object' && value !== null && Object.isFrozen(value)) memberTexts.set(value, text);
  return text;
}

/** The same text as partText(record) for a record of plain JSON values, built from its members' texts. */
export function recordPartText(record: Readonly<Record<string, unknown>>): string {
  const members = Object.keys(record)
    .filter((key) => record[key] !== undefined)
    .map((key) => `  ${JSON.stringify(key)}: ${memberText(record[key])}`);
  return members.length === 0 ? '{}\n' : `{\n${members.join(',\n')}\n}\n`;
}

// Frozen documents that passed the checks: saving one again needs none.
const checkedDocuments = new WeakSet<Project>();

/**
 * The document as it is saved: upgraded and validated. A frozen document of
 * the current schemas needs no upgrade and cannot change, so it is checked
 * once and saved as it is, without a copy.
 */
function savedForm(document: Project): Project {
  if (checkedDocuments.has(document)) return document;
  const schema: unknown = document.schemaVersion;
  if (!Object.isFrozen(document) || typeof schema !== 'number' || schema < 59) return upgradeProject(document);
  checkProject(document);
  checkedDocuments.add(document);
  return document;
}

/** The asset as the manifest stores it: payloads live in their own files. */
export function stripAssetPayload(asset: Asset): Asset {
  const stored: Asset = { ...asset };
  if (asset.bitmap) stored.bitmap = { name: asset.bitmap.name, width: asset.bitmap.width, height: asset.bitmap.height };
  if (asset.font) stored.font = { name: asset.font.name, family: asset.font.family, bytes: asset.font.bytes };
  return stored;
}

function payloadOf(asset: Asset): { kind: 'Bitmap' | 'Font'; dataUrl: string } | null {
  if (asset.bitmap?.dataUrl !== undefined) return { kind: 'Bitmap', dataUrl: asset.bitmap.dataUrl };
  if (asset.font?.dataUrl !== undefined) return { kind: 'Font', dataUrl: asset.font.dataUrl };
  return null;
}

/** Writes the payload file of every bitmap and font that has none yet; an existing different file refuses the save. */
export async function writeAssetPayloads(store: ProjectStore, assets: readonly Asset[]): Promise<void> {
  for (const asset of assets) {
    const payload = payloadOf(asset);
    if (!payload) continue;
    const text = JSON.stringify({ dataUrl: payload.dataUrl });
    if (!(await store.exists(asset.path))) {
      await store.writeNew(asset.path, text);
    } else if ((await store.read(asset.path)) !== text) {
      throw new Error(`${payload.kind} asset conflict; original asset preserved.`);
    }
  }
}

const keyRefOf = (layer: Layer, key: LayerKey): string => `${layer.id}:${key.frame}`;

function timelinePart(layers: readonly Layer[]): { timeline: unknown[]; vectors: Record<string, unknown> } {
  const vectors: Record<string, unknown> = {};
  const timeline = layers.map((layer) => {
    const keys = layer.keys.map((key) => {
      const ref = keyRefOf(layer, key);
      vectors[ref] = key.shapes;
      const keyRef: KeyRef = { frame: key.frame, ref };
      if (key.openMotionTween !== undefined) keyRef.openMotionTween = key.openMotionTween;
      return keyRef;
    });
    return { ...layer, keys };
  });
  return { timeline, vectors };
}

/** Saves the document as a new revision and commits its manifest; answers the committed text and the commit's warning. */
export async function saveProjectFolder(store: ProjectStore, document: Project, expected: string | null, autosave: boolean): Promise<SavedFolder> {
  const saved = savedForm(document);
  if (saved.schemaVersion === 61 && saved.scenes === undefined) throw new Error('Schema 61 requires a scene catalog.');
  await writeAssetPayloads(store, saved.assets ?? []);
  const revision = newId();
  const catalog = sceneCatalogOf(saved);
  const openScene = catalog.entries.find((entry) => entry.id === catalog.activeId) ?? catalog.entries[0];
  const body: Record<string, unknown> = { ...saved };
  delete body.layers;
  delete body.scenes;
  if (Array.isArray(body.assets)) body.assets = (body.assets as Asset[]).map(stripAssetPayload);
  const paths = {
    scene: `scenes/main-${revision}.json`,
    sceneCatalog: saved.scenes ? `scenes/catalog-${revision}.json` : undefined,
    timeline: `timelines/main-${revision}.json`,
    vectors: `vectors/${revision}.json`,
  };
  const manifest: ProjectManifest = {
    format: MANIFEST_FORMAT,
    schemaVersion: saved.schemaVersion,
    revision,
    savedAt: new Date().toISOString(),
    document: body,
    scene: paths.scene,
    ...(paths.sceneCatalog ? { sceneCatalog: paths.sceneCatalog } : {}),
    timeline: paths.timeline,
    vectors: paths.vectors,
  };
  const { timeline, vectors } = timelinePart(saved.layers);
  await store.writeNew(paths.scene, partText({ id: openScene.id, name: openScene.name, timeline: paths.timeline }));
  if (paths.sceneCatalog) await store.writeNew(paths.sceneCatalog, partText(saved.scenes));
  await store.writeNew(paths.timeline, partText(timeline));
  await store.writeNew(paths.vectors, recordPartText(vectors));
  const text = partText(manifest);
  const answer = await store.commit(manifestPath(autosave), text, expected);
  return { manifest: text, warning: answer && typeof answer.warning === 'string' ? answer.warning : null };
}

const schemaOf = (value: unknown): unknown => (isPlainRecord(value) ? value.schemaVersion : undefined);
const isSchema = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value);

/**
 * The members a load reads, each of the kind it reads: the format, a schema
 * from 1 to 61, a document record and the part paths as texts. Checked
 * before any member is read, so a manifest of another shape gets one
 * sentence rather than a failure deep inside the load.
 */
function isManifestShape(manifest: unknown): manifest is ProjectManifest {
  if (!isPlainRecord(manifest) || manifest.format !== MANIFEST_FORMAT) return false;
  const schema = manifest.schemaVersion;
  if (!isSchema(schema) || schema < 1 || schema > 61 || !isPlainRecord(manifest.document)) return false;
  return ['scene', 'timeline', 'vectors'].every((member) => typeof manifest[member] === 'string');
}

/** Parses and checks a manifest text. */
export function parseProjectManifest(text: string): ProjectManifest {
  const manifest = JSON.parse(text) as unknown;
  if (!isManifestShape(manifest)) throw new Error('Unsupported .tvn manifest');
  const schema = manifest.schemaVersion;
  const document = manifest.document;
  const documentSchema = schemaOf(document);
  if (schema < 47 && 'opacityBindings' in document) throw new Error('Root opacity bindings require schema 47.');
  if (documentSchema === 59 && schema < 59) throw new Error('Schema 59 documents require a schema 59 manifest.');
  if (documentSchema === 60 && schema !== 60) throw new Error('Schema 60 documents require a schema 60 manifest.');
  if (
    'scenes' in document ||
    (schema === 61) !== (documentSchema === 61) ||
    (schema === 61 && typeof manifest.sceneCatalog !== 'string') ||
    (schema !== 61 && 'sceneCatalog' in manifest)
  ) {
    throw new Error('Invalid scene catalog reference.');
  }
  if (isSchema(documentSchema) && documentSchema >= 48 && documentSchema <= 58 && schema < documentSchema) {
    throw new Error(`Schema ${documentSchema} documents require a schema ${documentSchema} manifest.`);
  }
  return manifest;
}

/** A file of the project that could not be read or parsed, named in the message with the reason. */
export class ProjectFileError extends Error {
  constructor(
    readonly path: string,
    readonly failure: 'read' | 'parse',
    reason: string,
  ) {
    super(`${path} could not be ${failure === 'read' ? 'read' : 'parsed'}: ${reason}`);
  }
}

const systemReasons: Record<string, string> = {
  '2': 'the file is missing.',
  '13': 'permission denied.',
  '20': 'a folder on its path is a file.',
  '21': 'it is a folder, not a file.',
  '40': 'it is a symbolic link.',
};

/** The reason of a failed read as a sentence end: the system's error texts in words, any other message as it is. */
function readReason(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  const code = / \(os error (\d+)\)$/.exec(message);
  if (code && systemReasons[code[1]]) return systemReasons[code[1]];
  const text = code ? message.slice(0, code.index) : message;
  const sentence = text.charAt(0).toLowerCase() + text.slice(1);
  return /[.!?]$/.test(sentence) ? sentence : `${sentence}.`;
}

/** The failed read of a project file (a part, a payload, a sound) as the error that names it. */
export function projectReadError(path: string, error: unknown): ProjectFileError {
  return new ProjectFileError(path, 'read', readReason(error));
}

async function readFile(store: ProjectStore, path: string): Promise<string> {
  try {
    return await store.read(path);
  } catch (error) {
    throw projectReadError(path, error);
  }
}

/** Parses one file's text; the message is the same in every engine, whatever its JSON parser says. */
function parseFile(path: string, text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new ProjectFileError(path, 'parse', text.trim() === '' ? 'the file is empty.' : 'the file is not valid JSON.');
  }
}

async function readJson(store: ProjectStore, path: unknown): Promise<unknown> {
  const checked = checkProjectPath(path);
  return parseFile(checked, await readFile(store, checked));
}

/** How far a load has come: files done of the files it will read. */
export interface LoadProgress {
  done: number;
  total: number;
  /** The document's name once the manifest names it. */
  name: string | null;
}

/** Reads the document that a manifest names, with its payloads; answers it with the manifest text and the missing asset paths. */
export async function loadProjectFolder(store: ProjectStore, autosave: boolean, progress?: (step: LoadProgress) => void): Promise<LoadedFolder> {
  const path = manifestPath(autosave);
  const text = await readFile(store, path);
  return loadFromManifest(store, path, text, progress);
}

/** Reads the document that the manifest text (read from path) names. */
export async function loadFromManifest(store: ProjectStore, path: string, text: string, progress?: (step: LoadProgress) => void): Promise<LoadedFolder> {
  parseFile(path, text);
  const manifest = parseProjectManifest(text);
  const name = typeof manifest.document.name === 'string' ? manifest.document.name : null;
  const assetCount = Array.isArray(manifest.document.assets) ? manifest.document.assets.length : 0;
  const step = { done: 1, total: 4 + (manifest.sceneCatalog !== undefined ? 1 : 0) + assetCount, name };
  const advance = () => {
    step.done = Math.min(step.total, step.done + 1);
    progress?.({ ...step });
  };
  progress?.({ ...step });
  const scene = (await readJson(store, manifest.scene)) as Record<string, unknown>;
  advance();
  if (!isPlainRecord(scene) || scene.timeline !== manifest.timeline) throw new Error('Scene/timeline reference mismatch');
  const timeline = await readJson(store, manifest.timeline);
  advance();
  const vectors = await readJson(store, manifest.vectors);
  advance();
  if (!Array.isArray(timeline) || !isPlainRecord(vectors)) throw new Error('Invalid project: timeline part');
  const layers = timeline.map((entry) => {
    const layer = isPlainRecord(entry) ? entry : {};
    const keys = Array.isArray(layer.keys)
      ? layer.keys.map((keyRef) => {
          const ref = isPlainRecord(keyRef) ? keyRef : {};
          const key: Record<string, unknown> = { frame: ref.frame, shapes: typeof ref.ref === 'string' && Object.hasOwn(vectors, ref.ref) ? vectors[ref.ref] : undefined };
          if ('openMotionTween' in ref) key.openMotionTween = ref.openMotionTween;
          return key;
        })
      : layer.keys;
    return { ...layer, keys };
  });
  const joined: Record<string, unknown> = { ...manifest.document, layers };
  if (manifest.sceneCatalog !== undefined) {
    joined.scenes = await readJson(store, manifest.sceneCatalog);
    advance();
  }
  // The joined document is this load's own: checked in place, not copied.
  const document = upgradeProject(joined, false);
  if (document.scenes) {
    const catalog: SceneCatalog = document.scenes;
    const active = catalog.entries.find((entry) => entry.id === catalog.activeId);
    if (catalog.activeId !== scene.id || active?.name !== scene.name) throw new Error('Open scene does not match its catalog.');
  }
  const missing: string[] = [];
  let withPayloads = false;
  for (const asset of document.assets ?? []) {
    const present = await store.exists(checkProjectPath(asset.path));
    advance();
    if (!present) {
      missing.push(asset.path);
      continue;
    }
    const info = asset.bitmap ?? asset.font;
    if (!info || asset.audio) continue;
    const kind = asset.bitmap ? 'Bitmap' : 'Font';
    const payloadText = await readFile(store, asset.path);
    if (payloadText.length > (asset.bitmap ? BITMAP_PAYLOAD_LIMIT : FONT_PAYLOAD_LIMIT)) throw new Error(`${kind} asset exceeds size limit.`);
    const payload = parseFile(asset.path, payloadText);
    if (!isPlainRecord(payload) || typeof payload.dataUrl !== 'string') throw new Error(`Invalid ${kind.toLowerCase()} asset payload.`);
    info.dataUrl = payload.dataUrl;
    withPayloads = true;
  }
  // The joined document was validated above; only payloads put in since need checking again.
  return { document: withPayloads ? upgradeProject(document, false) : document, manifest: text, missing };
}

/** Where the host keeps a copy of each manifest that a commit replaced. */
export const SNAPSHOT_FOLDER = '.tavrin/autosaves/';

/**
 * The newest earlier manifest (by its `savedAt`) among the snapshot paths
 * whose whole document still loads, or null when none does.
 */
export async function loadPreviousManifest(store: ProjectStore, snapshots: readonly string[]): Promise<LoadedFolder | null> {
  const readable: { path: string; text: string; savedAt: string }[] = [];
  for (const path of snapshots) {
    try {
      const text = await store.read(path);
      const manifest = parseProjectManifest(text);
      readable.push({ path, text, savedAt: typeof manifest.savedAt === 'string' ? manifest.savedAt : '' });
    } catch {
      // A snapshot that cannot be read or parsed is no way back; the next one may be.
    }
  }
  readable.sort((a, b) => (a.savedAt < b.savedAt ? 1 : a.savedAt > b.savedAt ? -1 : 0));
  for (const candidate of readable) {
    try {
      return await loadFromManifest(store, candidate.path, candidate.text);
    } catch {
      // Its parts may be gone or damaged too; try an older one.
    }
  }
  return null;
}
