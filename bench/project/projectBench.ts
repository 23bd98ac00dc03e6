// Page side of the project benchmark: a generated document, its save and
// open through the project store of the page's host, and the PCM16 WAV
// codec against a plain Int16Array copy.
import { freezeDocument } from '../../frontend/document/documentValues';
import { createEditorDocument, createLayer, newId } from '../../frontend/document/project';
import { loadProjectFolder, saveProjectFolder } from '../../frontend/document/projectFolder';
import { openProjectStore, projectOperation } from '../../frontend/document/projectStore';
import type { Project, Shape } from '../../frontend/document/records';
import { decodePcm16Wav, encodePcm16Wav } from '../../frontend/sound/wavCodec';
import { upgradeProject } from '../../frontend/document/upgradeProject';

export function generateProject(shapes: number, layers = 10): Project {
  const project = createEditorDocument();
  project.name = 'Bench';
  project.layers = [];
  const perLayer = Math.ceil(shapes / layers);
  for (let index = 0; index < layers; index += 1) {
    const layer = createLayer(`Layer ${index + 1}`);
    layer.keys[0].shapes = Array.from({ length: Math.min(perLayer, shapes - index * perLayer) }, (_, n): Shape => ({
      id: newId(),
      kind: n % 3 === 0 ? 'ellipse' : 'rectangle',
      x: (n * 7) % 900,
      y: (n * 13) % 500,
      width: 10 + (n % 40),
      height: 8 + (n % 30),
      rotation: n % 90,
      strokeWidth: 1 + (n % 4),
      fill: `#${(n * 2654435761 % 0xffffff).toString(16).padStart(6, '0')}`,
      stroke: '#000000',
      points: [],
    }));
    project.layers.push(layer);
  }
  return project;
}

/** JSON text with every object's members sorted by name. */
function sortedText(value: unknown): string {
  return JSON.stringify(value, (_key, item: unknown) =>
    item !== null && typeof item === 'object' && !Array.isArray(item)
      ? Object.fromEntries(Object.entries(item as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
      : item,
  );
}

let document: Project | null = null;
let manifest: string | null = null;

/** Creates the benchmark folder (the host asks for a parent folder first) and answers its path. */
export async function createFolder(name: string): Promise<string> {
  return (await projectOperation('create', { project: name })) as string;
}

export async function saveTimes(folder: string, shapes: number, runs: number) {
  // The editor's documents are frozen; the first save checks and writes
  // everything, later saves of the same document re-use what they can.
  document = freezeDocument(generateProject(shapes));
  const store = openProjectStore(folder);
  const save: number[] = [];
  const stringify: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    let start = performance.now();
    JSON.stringify(document);
    stringify.push(performance.now() - start);
    start = performance.now();
    manifest = (await saveProjectFolder(store, document, manifest, false)).manifest;
    save.push(performance.now() - start);
  }
  return { save, stringify, manifest };
}

export async function openTimes(folder: string, runs: number) {
  const store = openProjectStore(folder);
  const open: number[] = [];
  let shapes = 0;
  for (let run = 0; run < runs; run += 1) {
    const start = performance.now();
    const loaded = await loadProjectFolder(store, false);
    open.push(performance.now() - start);
    shapes = loaded.document.layers.reduce((sum, layer) => sum + layer.keys[0].shapes.length, 0);
  }
  // Member order may differ (the folder keeps layers apart); the canonical texts must not.
  const reopened = sortedText((await loadProjectFolder(store, false)).document);
  return { open, shapes, equal: document !== null && reopened === sortedText(upgradeProject(document)) };
}

export function wavTimes(seconds: number, rate: number, runs: number) {
  const frames = seconds * rate;
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  for (let index = 0; index < frames; index += 1) {
    left[index] = ((index * 37) % 65536) / 32768 - 1;
    right[index] = ((index * 91) % 65536) / 32768 - 1;
  }
  const wav = encodePcm16Wav([left, right], rate);
  const samples = new Int16Array(wav.buffer, 44);
  const decode: number[] = [];
  const encode: number[] = [];
  const copy: number[] = [];
  const loopCopy: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    let start = performance.now();
    const copied = new Int16Array(samples);
    copy.push(performance.now() - start);
    // The same copy sample by sample, as a codec loop walks the data.
    start = performance.now();
    const looped = new Int16Array(samples.length);
    for (let index = 0; index < samples.length; index += 1) looped[index] = samples[index];
    loopCopy.push(performance.now() - start);
    if (looped[samples.length - 1] !== samples[samples.length - 1]) throw new Error('copy');
    start = performance.now();
    const audio = decodePcm16Wav(wav);
    decode.push(performance.now() - start);
    start = performance.now();
    encodePcm16Wav(audio.channels, rate);
    encode.push(performance.now() - start);
    if (copied.length !== frames * 2) throw new Error('copy');
  }
  return { decode, encode, copy, loopCopy, bytes: wav.byteLength };
}

/** Where a save's time goes: validation, text building (whole and from members' texts), encoding, and each host call. */
export async function saveBreakdown(folder: string) {
  const { partText, recordPartText } = await import('../../frontend/document/projectFolder');
  const doc = document ?? freezeDocument(generateProject(10_000));
  const times: Record<string, number> = {};
  let start = performance.now();
  upgradeProject(doc);
  times.upgrade = performance.now() - start;
  const vectors = Object.fromEntries(doc.layers.flatMap((layer) => layer.keys.map((key) => [`${layer.id}:${key.frame}`, key.shapes])));
  start = performance.now();
  const text = partText(vectors);
  times.partText = performance.now() - start;
  start = performance.now();
  recordPartText(vectors);
  times.recordPartText = performance.now() - start;
  start = performance.now();
  new TextEncoder().encode(text);
  times.encode = performance.now() - start;
  const store = openProjectStore(folder);
  start = performance.now();
  await store.writeNew(`vectors/probe-${newId()}.json`, text);
  times.writeVectors = performance.now() - start;
  start = performance.now();
  await store.exists('project.json');
  times.exists = performance.now() - start;
  times.bytes = text.length;
  return times;
}

/** Where an open's time goes: each file's read through the host, parsing the vectors, validation. */
export async function openBreakdown(folder: string) {
  const store = openProjectStore(folder);
  const times: Record<string, number> = {};
  const timed = async <T>(name: string, work: () => Promise<T> | T): Promise<T> => {
    const start = performance.now();
    const value = await work();
    times[name] = performance.now() - start;
    return value;
  };
  const manifest = JSON.parse(await timed('readManifest', () => store.read('project.json')));
  await timed('readScene', () => store.read(manifest.scene));
  await timed('readTimeline', () => store.read(manifest.timeline));
  const vectors = await timed('readVectors', () => store.read(manifest.vectors));
  await timed('parseVectors', () => JSON.parse(vectors));
  await timed('upgrade', () => upgradeProject(document ?? generateProject(10_000)));
  return times;
}

/** The bridge alone: an "exists" request that carries a large unused content text. */
export async function bridgeProbe(folder: string, megabytes: number) {
  const content = 'x'.repeat(megabytes * 1024 * 1024);
  const start = performance.now();
  await projectOperation('exists', { project: folder, path: 'project.json', content });
  return performance.now() - start;
}
