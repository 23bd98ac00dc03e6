// Creating documents and layers, addressing keys by frame, and small helpers
// shared by every subsystem that reads the document.
import { cloneJson } from '../base/plainData';
import type { Layer, LayerKey, Project } from './records';

/** A random version-4 UUID text of 36 characters. */
export function newId(): string {
  const webCrypto = globalThis.crypto;
  if (typeof webCrypto.randomUUID === 'function') return webCrypto.randomUUID();
  const bytes = webCrypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function createLayer(name: string): Layer {
  return { id: newId(), name, visible: true, locked: false, keys: [{ frame: 0, shapes: [] }] };
}

export function createProject(name = 'Untitled'): Project {
  return {
    schemaVersion: 59,
    id: newId(),
    name,
    width: 960,
    height: 540,
    fps: 24,
    background: '#ffffff',
    duration: 48,
    layers: [createLayer('Layer 1')],
    assets: [],
  };
}

/** The editor opens every new document this way: its first layer draws in "merge" mode. */
export function createEditorDocument(): Project {
  const project = createProject();
  project.layers[0].drawingMode = 'merge';
  return project;
}

/** The last key whose frame is at most `frame`; the first key when none is. */
export function keyAtFrame(layer: Layer, frame: number): LayerKey {
  const keys = layer.keys;
  let lo = 0;
  let hi = keys.length - 1;
  if (keys[0].frame > frame) return keys[0];
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (keys[mid].frame <= frame) lo = mid;
    else hi = mid - 1;
  }
  return keys[lo];
}

/** Makes sure a key exists at `frame` (in place). A blank request empties an existing key. */
export function ensureKeyframe(layer: Layer, frame: number, blank = false): LayerKey {
  const existing = layer.keys.find((key) => key.frame === frame);
  if (existing) {
    if (blank) {
      existing.shapes = [];
      delete existing.openMotionTween;
    }
    return existing;
  }
  const key: LayerKey = { frame, shapes: blank ? [] : cloneJson(keyAtFrame(layer, frame).shapes) };
  layer.keys.push(key);
  layer.keys.sort((a, b) => a.frame - b.frame);
  return key;
}

const pathCharacters = /^[A-Za-z0-9_.\-/]+$/;
/** The path itself, or "Unsafe project-relative path". */
export function checkProjectPath(path: unknown): string {
  if (
    typeof path !== 'string' ||
    !pathCharacters.test(path) ||
    path.startsWith('/') ||
    path.split('/').some((segment) => segment === '' || segment === '.' || segment === '..')
  ) {
    throw new Error('Unsafe project-relative path');
  }
  return path;
}

/** The project itself when no guide layer is visible, else a shallow copy with guide layers hidden. */
export function hideGuideLayers(project: Project): Project {
  if (!project.layers.some((layer) => layer.guideLayer === true && layer.visible)) return project;
  return {
    ...project,
    layers: project.layers.map((layer) =>
      layer.guideLayer === true && layer.visible ? { ...layer, visible: false } : layer,
    ),
  };
}
