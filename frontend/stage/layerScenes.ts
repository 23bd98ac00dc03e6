// Layer scenes: one frame of a detached document snapshot with a mask list,
// resolved to expanded artwork per layer, checked against its source at every
// step and used synchronously only.
import { validateLayerMasks } from '../document/layerMasks';
import { contentKey, contentWitness, matchesContent, type ContentWitness } from '../base/contentKeys';
import { cloneJson, copiesItselfAsJson, isRegisteredSnapshot, isThenable, readOnlyJsonCopy, snapshotListChanges } from '../base/plainData';
import type { Asset, LayerMask, Project, Shape } from '../document/records';

export interface LayerSceneToken {
  readonly frame: number;
  readonly layerIds: readonly string[];
  readonly maskSourceIds: readonly string[];
}

export interface SceneLayer {
  layerId: string;
  shapes: Shape[];
  visible: boolean;
}

export interface LayerSceneData {
  frame: number;
  layers: readonly SceneLayer[];
  masks: readonly LayerMask[];
  assets: readonly Asset[];
}

export type LayerResolver = (snapshot: Project, frame: number) => readonly { layerId: string; shapes: Shape[] }[];

interface SceneEntry {
  data: LayerSceneData;
  /** What the source document's content is compared with. */
  stamp: ContentWitness;
  invalid: boolean;
  inUse: boolean;
}

const scenes = new WeakMap<LayerSceneToken, SceneEntry>();
const preparing = new WeakSet<Project>();

/** Frozen shape lists known to hold no symbol instance. */
const expandedLists = new WeakSet<object>();

/**
 * True when no shape of the list is a symbol instance. A frozen list is
 * remembered, and one made from a remembered list with a few shapes replaced
 * is proven by reading the replaced shapes.
 */
function holdsExpandedArtwork(shapes: readonly Shape[]): boolean {
  if (expandedLists.has(shapes)) return true;
  const change = snapshotListChanges(shapes);
  const expanded = change && expandedLists.has(change.base) ? change.changed.every((index) => shapes[index].kind !== 'symbol') : shapes.every((shape) => shape.kind !== 'symbol');
  if (expanded && isRegisteredSnapshot(shapes)) expandedLists.add(shapes);
  return expanded;
}

/** A read-only JSON copy of resolved artwork, refused when the artwork changed while it was copied. */
function copiedUnchanged<T>(list: T): T {
  const resolvedStamp = contentKey(list);
  const artwork = readOnlyJsonCopy(list);
  if (contentKey(artwork) !== resolvedStamp) throw new Error('Resolved layer artwork changed during cloning.');
  return artwork;
}

/** What Chromium and WebKit say when code writes to a frozen object. */
const FROZEN_WRITE = /read[- ]?only|not extensible|delete property/i;

/** Freezes the resolved artwork of one frame of `project` with its masks. */
export function prepareLayerScene(
  project: Project,
  frame: number,
  maskRequests: readonly LayerMask[],
  resolve: LayerResolver,
  options: { validate?: () => void } = {},
): LayerSceneToken {
  if (preparing.has(project)) throw new Error('Layer scene preparation cannot reenter its source.');
  if (typeof options !== 'object' || options === null || Object.keys(options).some((key) => key !== 'validate')) {
    throw new Error('Invalid layer scene preparation.');
  }
  const validate = options.validate;
  if (validate !== undefined && typeof validate !== 'function') throw new Error('Invalid layer scene validation.');
  preparing.add(project);
  try {
    // A frozen source is compared with itself, and a copy of it down to the records they share.
    const stamp = contentWitness(project);
    const check = () => {
      if (validate && isThenable(validate() as unknown)) throw new Error('Layer scene validation must be synchronous.');
      if (!matchesContent(project, stamp)) throw new Error('Original layer scene changed.');
    };
    check();
    if (!Number.isInteger(frame) || frame < 0 || frame >= project.duration) throw new Error('Choose an exact original scene frame.');
    // A frozen source serves as its own copy, with its remembered keys; any other source is copied
    // whole, so that a resolver writing into the copy is caught by its key below.
    const snapshot = copiesItselfAsJson(project) ? project : cloneJson(project);
    if (!matchesContent(snapshot, stamp)) throw new Error('Layer scene source changed during cloning.');
    check();
    let resolved: unknown;
    try {
      resolved = resolve(snapshot, frame);
    } catch (error) {
      // A frozen source is its own snapshot: a resolver that edits it fails in the engine's words.
      if (snapshot === project && error instanceof TypeError && FROZEN_WRITE.test(error.message)) {
        throw new Error('Layer resolver changed its original snapshot.', { cause: error });
      }
      throw error;
    }
    if (isThenable(resolved)) throw new Error('Resolve every original layer synchronously.');
    if (!matchesContent(snapshot, stamp)) throw new Error('Layer resolver changed its original snapshot.');
    check();
    const list = resolved as { layerId: string; shapes: Shape[] }[];
    const faithful =
      Array.isArray(list) &&
      list.length === snapshot.layers.length &&
      list.every(
        (entry, index) =>
          entry !== null &&
          typeof entry === 'object' &&
          entry.layerId === snapshot.layers[index].id &&
          Array.isArray(entry.shapes) &&
          (snapshot.layers[index].visible || entry.shapes.length === 0) &&
          holdsExpandedArtwork(entry.shapes),
      );
    if (!faithful) throw new Error('Resolved scene must retain original layer order, visibility and expanded artwork.');
    // A frozen list that a JSON copy reproduces (a presentation's layers) serves as its own copy and
    // cannot change; of any other, the frozen shape lists serve as their own copies and only the
    // entries around them are copied, proven unchanged by their content.
    const artwork = copiesItselfAsJson(list) ? list : copiedUnchanged(list);
    const requested = maskRequests.length > 0 ? maskRequests : (snapshot.layerMasks ?? []);
    const masks = validateLayerMasks({ layerMasks: cloneJson([...requested]) }, snapshot.layers) as readonly LayerMask[];
    check();
    const data: LayerSceneData = Object.freeze({
      frame,
      layers: Object.freeze(artwork.map((entry, index) => Object.freeze({ layerId: entry.layerId, shapes: entry.shapes, visible: snapshot.layers[index].visible }))),
      masks,
      assets: Object.freeze(snapshot.assets),
    });
    const token: LayerSceneToken = Object.freeze({
      frame,
      layerIds: Object.freeze(snapshot.layers.map((layer) => layer.id)),
      maskSourceIds: Object.freeze(masks.map((mask) => mask.maskLayerId)),
    });
    scenes.set(token, { data, stamp, invalid: false, inUse: false });
    return token;
  } finally {
    preparing.delete(project);
  }
}

/** Runs `use` synchronously with the scene's frozen data; any failure invalidates the scene. */
export function useLayerScene<T>(scene: LayerSceneToken, use: (data: LayerSceneData) => T): T {
  const entry = scenes.get(scene);
  if (!entry || entry.invalid) throw new Error('Layer scene is disposed or stale.');
  if (entry.inUse) throw new Error('Layer scene use cannot reenter.');
  entry.inUse = true;
  try {
    const result = use(entry.data);
    if (isThenable(result)) {
      entry.invalid = true;
      throw new Error('Layer scene use must be synchronous.');
    }
    return result;
  } catch (error) {
    entry.invalid = true;
    throw error;
  } finally {
    entry.inUse = false;
  }
}

export function disposeLayerScene(scene: LayerSceneToken): void {
  const entry = scenes.get(scene);
  if (entry) entry.invalid = true;
  scenes.delete(scene);
}
