// The one gate every document passes: on load, on save and whenever an edit
// builds a changed document. Stops at the first broken rule.
import { NEWER_LIVE_SPAN_FIELDS, validateOpenMotionTween, validateRememberedMotionSpans } from './motionRecords';
import { resolveLinkedGuide } from './motionArtwork';
import { validateLiveMotionSpans } from './liveSpans';
import { validateAssets } from './assets';
import { validateLayerMasks } from './layerMasks';
import { validateLibraryOrganization } from './library';
import { assertPlainData, cloneJson, isNestedWithin, isPlainArray, isPlainRecord, isRegisteredSnapshot } from '../base/plainData';
import { assertProject } from '../base/projectErrors';
import {
  isColour,
  isIntegerIn,
  isModelNumber,
  isNumberIn,
  type Asset,
  type Layer,
  type LayerKey,
  type Project,
  type Shape,
  type SymbolDefinition,
} from './records';
import { applySceneData, validateSceneCatalog } from './scenes';
import { finishGroupWalk, newGroupWalk, validateShape, type ShapeContext } from './shapeValidation';
import { expandSymbolBudgets, requireSymbolArtwork, symbolLayers, validateSymbolRecord, type SymbolExpansion } from './symbols';
import {
  checkFrameCommentsField,
  checkFrameLabelsField,
  validateAudioClips,
  validateFrameScripts,
  validateOpacityBindings,
} from './timelineRecords';

export { assertProject } from '../base/projectErrors';

type Body = Record<string, unknown>;

/** How one body is checked: a root or scene timeline, or a symbol's layers. */
interface BodyOptions {
  /** Symbol ids of the document: set for a symbol's layers. */
  symbolIds?: ReadonlySet<string>;
  /** Library facts already established by the root body (scene and symbol bodies reuse them). */
  library?: { symbolIds: ReadonlySet<string>; expansion: ReadonlyMap<string, SymbolExpansion>; assets: readonly Asset[] };
  memo?: ValidationMemo;
  /** The layers of a valid document with the same library that the root layers stand for. */
  provenLayers?: ProvenLayers;
}

/**
 * Keys that earlier validations passed, for a caller that validates many
 * documents sharing frozen keys and one frozen symbol library (a frame
 * capture writes one frame's keys into the same document again and again).
 * A remembered key is not checked again in the same kind of body and layer;
 * everything else is checked as always. The memo forgets its keys when the
 * symbol library or asset list it was filled with is replaced, or when
 * either is not a frozen snapshot.
 */
export interface ValidationMemo {
  symbols: unknown;
  assets: unknown;
  keys: WeakMap<object, Set<string>>;
  /** Bitmap assets that the shapes of a frozen key reference. */
  fills: WeakMap<object, string[]>;
  /** The library facts of the frozen symbol list, with the document fields they were checked under. */
  library?: { key: string; facts: { symbolIds: ReadonlySet<string>; expansion: ReadonlyMap<string, SymbolExpansion> } };
  /** Nesting height of frozen records already measured. */
  heights: WeakMap<object, number>;
}

export function createValidationMemo(): ValidationMemo {
  return { symbols: undefined, assets: undefined, keys: new WeakMap(), fills: new WeakMap(), heights: new WeakMap() };
}

const frozenOrAbsent = (value: unknown) => value === undefined || isRegisteredSnapshot(value);

/**
 * The depth check of `assertDocumentDepth`, remembering the nesting height of
 * every frozen record it measured so that a later document sharing the record
 * adds its height instead of walking it again.
 */
function assertMemoDepth(value: unknown, memo: ValidationMemo, proven: ProvenLayers): void {
  // A proven key sits at the depth where its document measured it; it is not walked, and the records
  // above it keep no height, since theirs is not fully known.
  let skipped = 0;
  let holdsKey = provenKeyTest(undefined);
  const height = (node: object, depth: number): number => {
    if (depth === ROOT_LAYER_DEPTH) holdsKey = provenKeyTest(proven.of(node));
    else if (depth === ROOT_LAYER_DEPTH + 2 && holdsKey(node as Record<string, unknown>)) {
      skipped += 1;
      return 0;
    }
    // An empty list (every shape's point list, as a rule) has no height: measured without a memo entry.
    if (Array.isArray(node) && node.length === 0 && Object.keys(node).length === 0) {
      assertProject(depth <= MAX_DOCUMENT_DEPTH, `nesting deeper than ${MAX_DOCUMENT_DEPTH} levels`);
      return 0;
    }
    const known = memo.heights.get(node);
    if (known !== undefined) {
      assertProject(depth + known <= MAX_DOCUMENT_DEPTH, `nesting deeper than ${MAX_DOCUMENT_DEPTH} levels`);
      return known;
    }
    assertProject(depth <= MAX_DOCUMENT_DEPTH, `nesting deeper than ${MAX_DOCUMENT_DEPTH} levels`);
    let below = 0;
    const skippedBefore = skipped;
    for (const key of Object.keys(node)) {
      const child: unknown = (node as Record<string, unknown>)[key];
      if (typeof child === 'object' && child !== null) below = Math.max(below, height(child, depth + 1) + 1);
    }
    if (skipped === skippedBefore && isRegisteredSnapshot(node)) memo.heights.set(node, below);
    return below;
  };
  if (typeof value === 'object' && value !== null) height(value, 0);
}

const SYMBOL_SHAPE_BUDGET = 100_000;

/** The depth of a root layer: document › layers › layer. */
const ROOT_LAYER_DEPTH = 2;

/** The layers of a valid document that a value's root layers stand for. */
interface ProvenLayers {
  /** The valid document's layer of the same id and drawing mode as a root layer of the value. */
  of: (layer: unknown) => Layer | undefined;
}

const NO_PROVEN_LAYERS: ProvenLayers = { of: () => undefined };

/**
 * The layers of a valid document with the same symbol library and assets
 * that the value's root layers stand for: each of the same id and drawing
 * mode. Every rule a key's shapes obey reads only those, so a key such a
 * layer holds passes again without being walked.
 */
function provenLayers(value: Body, proven: Project | undefined): ProvenLayers {
  if (!proven || proven.symbols !== value.symbols || proven.assets !== value.assets || !isPlainArray(value.layers)) return NO_PROVEN_LAYERS;
  const wanted = new Map<unknown, Record<string, unknown>>();
  for (const layer of value.layers) if (isPlainRecord(layer)) wanted.set(layer.id, layer);
  const found = new Map<unknown, Layer>();
  for (const old of proven.layers) {
    const layer = wanted.get(old.id);
    if (layer && old.drawingMode === layer.drawingMode) found.set(layer, old);
  }
  return { of: (layer) => found.get(layer) };
}

/**
 * A test of whether a proven layer holds a key object, for keys asked in
 * order of frame: it moves through the layer's ordered keys once. Keys asked
 * out of order are only told apart less often.
 */
function provenKeyTest(layer: Layer | undefined): (key: Record<string, unknown>) => boolean {
  if (!layer) return () => false;
  const keys = layer.keys;
  let at = 0;
  return (key) => {
    while (at < keys.length - 1 && keys[at].frame < (key.frame as number)) at += 1;
    return keys[at] === (key as unknown);
  };
}

/**
 * The deepest nesting a document may have. Real documents stay far below it;
 * the recursive checks and the JSON copy would overflow the stack far above it.
 */
export const MAX_DOCUMENT_DEPTH = 256;

/** Refuses a value nested deeper than any document may be, before anything recurses into it. */
export function assertDocumentDepth(value: unknown): void {
  assertProject(isNestedWithin(value, MAX_DOCUMENT_DEPTH), `nesting deeper than ${MAX_DOCUMENT_DEPTH} levels`);
}

/**
 * The key list of a symbol layer as far as the library budget reads it: a
 * first key at frame 0, every key a record and every shape list a list. The
 * symbol's body check then checks the keys and shapes in full.
 */
function checkKeyLists(keys: unknown): void {
  assertProject(isPlainArray(keys) && keys.length >= 1 && isPlainRecord(keys[0]) && keys[0].frame === 0, 'initial keyframe');
  for (const key of keys) {
    assertProject(isPlainRecord(key), 'keyframe ordering');
    assertProject(isPlainArray(key.shapes) && key.shapes.length <= 100_000, 'shapes');
  }
}

/** Registered snapshots that passed `checkProject`: frozen through and through, they pass again. */
const checkedSnapshots = new WeakSet<object>();

/**
 * The value itself when it is a valid document; otherwise the first broken
 * rule. For values nothing else holds (just parsed) or that never change
 * (frozen); validateProject answers a copy. A registered snapshot is checked
 * once: a played frame hands the same frozen document to several checks.
 * With a memo, `proven` may name a valid document the value was derived
 * from, or some layers of one with its library: the keys of root layers that
 * it holds unchanged are not checked again.
 */
export function checkProject(value: unknown, memo?: ValidationMemo, proven?: Project): Project {
  if (isRegisteredSnapshot(value) && checkedSnapshots.has(value as object)) return value as Project;
  assertProject(typeof value === 'object' && value !== null && !Array.isArray(value), 'expected an object');
  const provenRootLayers = memo ? provenLayers(value as Body, proven) : NO_PROVEN_LAYERS;
  if (memo) assertMemoDepth(value, memo, provenRootLayers);
  else assertDocumentDepth(value);
  const project = value as Body;
  validateSceneCatalog(project);
  if (memo && (memo.symbols !== project.symbols || memo.assets !== project.assets || !frozenOrAbsent(project.symbols) || !frozenOrAbsent(project.assets))) {
    memo.symbols = project.symbols;
    memo.assets = project.assets;
    memo.keys = new WeakMap();
    memo.fills = new WeakMap();
    memo.library = undefined;
  }
  const library = checkBody(project, memo ? { memo, provenLayers: provenRootLayers } : {});
  const scenes = project.scenes as Project['scenes'];
  if (scenes) {
    const { scenes: _catalog, ...withoutScenes } = project;
    for (const entry of scenes.entries) {
      if (!entry.data) continue;
      checkBody(applySceneData(withoutScenes as unknown as Project, entry.data) as unknown as Body, { library });
    }
  }
  if (isRegisteredSnapshot(value)) checkedSnapshots.add(value);
  return value as Project;
}

/** A deep copy of the value when it is a valid document; otherwise the first broken rule. */
export function validateProject(value: unknown): Project {
  return cloneJson(checkProject(value));
}

/** Checks a root or scene body (without symbol ids) or a symbol's layers as a timeline (with them). */
export function validateDocumentBody(body: unknown, symbolIds?: ReadonlySet<string>): void {
  checkBody(body as Body, symbolIds ? { symbolIds } : {});
}

function usesNewerLiveFields(layers: unknown): boolean {
  if (!Array.isArray(layers)) return false;
  return layers.some(
    (layer) =>
      isPlainRecord(layer) &&
      Array.isArray(layer.liveMotionSpans) &&
      layer.liveMotionSpans.some(
        (span) => isPlainRecord(span) && NEWER_LIVE_SPAN_FIELDS.some((field) => Object.prototype.hasOwnProperty.call(span, field)),
      ),
  );
}

function checkBody(body: Body, options: BodyOptions): NonNullable<BodyOptions['library']> {
  assertProject(typeof body === 'object' && body !== null && !Array.isArray(body), 'expected an object');
  const symbolBody = options.symbolIds !== undefined;
  validateLibraryOrganization(body);
  if (!symbolBody && usesNewerLiveFields(body.layers)) assertPlainData(body);
  const schema = body.schemaVersion;
  assertProject(schema === 59 || schema === 60 || schema === 61, 'unsupported schema version');
  const masks = validateLayerMasks(body, body.layers);
  assertProject(!('restrictedArc' in body), 'restricted arc timing belongs to independent group bindings');
  assertProject(!('liveMotionSpans' in body), 'live motion spans belong to root layers');
  assertProject(typeof body.id === 'string' && typeof body.name === 'string' && body.name.length <= 200, 'identity');
  assertProject(isIntegerIn(body.width, 1, 8192) && isIntegerIn(body.height, 1, 8192), 'stage dimensions');
  assertProject(isNumberIn(body.fps, 1, 120) && isIntegerIn(body.duration, 1, 100_000), 'timing');
  const duration = body.duration as number;
  if (!symbolBody) validateFrameScripts(body);
  checkFrameLabelsField(body, duration);
  checkFrameCommentsField(body, duration);
  assertProject(isColour(body.background), 'background');
  if (body.multiFramePivot !== undefined) {
    const pivot = body.multiFramePivot;
    assertProject(isPlainRecord(pivot) && isModelNumber(pivot.x) && isModelNumber(pivot.y), 'multi-frame pivot');
  }

  let library = options.library;
  // The library facts depend on the symbols and on the document fields a
  // symbol body takes over; a memo reuses them while both stay the same.
  const libraryKey = options.memo && !symbolBody ? JSON.stringify([schema, body.id, body.name, body.width, body.height, body.fps, body.background, body.duration]) : '';
  if (!library && !symbolBody && options.memo?.library?.key === libraryKey) library = { ...options.memo.library.facts, assets: [] };
  else if (!library && !symbolBody) {
    const symbols = body.symbols;
    assertProject(symbols === undefined || (isPlainArray(symbols) && symbols.length <= 128), 'symbol library');
    const list = (symbols ?? []) as SymbolDefinition[];
    const symbolIds = new Set<string>();
    for (const symbol of list) {
      assertProject(isPlainRecord(symbol) && typeof symbol.id === 'string' && symbol.id !== '' && !symbolIds.has(symbol.id), 'symbol identity');
      symbolIds.add(symbol.id);
    }
    let symbolShapes = 0;
    for (const symbol of list) {
      validateSymbolRecord(symbol, schema as number);
      const layers = symbolLayers(symbol);
      for (const layer of layers) checkKeyLists(layer.keys);
      requireSymbolArtwork(layers);
      for (const layer of layers) for (const key of layer.keys) symbolShapes += key.shapes.length;
      assertProject(symbolShapes <= SYMBOL_SHAPE_BUDGET, 'symbol artwork budget');
      checkBody(symbolBodyOf(body, symbol, layers), { symbolIds, memo: options.memo });
    }
    const expansion = expandSymbolBudgets(list);
    library = { symbolIds, expansion, assets: [] };
    if (options.memo) options.memo.library = { key: libraryKey, facts: { symbolIds, expansion } };
  }
  const symbolIds = options.symbolIds ?? library?.symbolIds ?? new Set<string>();
  const expansion = library?.expansion ?? new Map<string, SymbolExpansion>();

  checkLayers(body, symbolBody, masks, { symbolIds, expansion }, options.memo, symbolBody ? NO_PROVEN_LAYERS : options.provenLayers);

  if (!symbolBody) {
    const assets = options.library ? options.library.assets : validateAssets(body.assets);
    validateAudioClips(body.audioClips, duration, assets);
    checkBitmapFills(body.layers as Layer[], options.library ? [] : ((body.symbols ?? []) as SymbolDefinition[]), assets, options.memo);
    checkGuides(body.guides);
    if (body.opacityBindings !== undefined) validateOpacityBindings(body.opacityBindings, body.layers as Layer[], duration);
    library = { symbolIds, expansion, assets };
  }
  return library as NonNullable<BodyOptions['library']>;
}

/** A symbol's layers as a timeline body with the document's stage, frame rate and background. */
function symbolBodyOf(document: Body, symbol: SymbolDefinition, layers: Layer[]): Body {
  const timeline = symbol.timeline;
  const body: Body = {
    schemaVersion: document.schemaVersion,
    id: document.id,
    name: document.name,
    width: document.width,
    height: document.height,
    fps: document.fps,
    background: document.background,
    duration: timeline?.duration ?? document.duration,
    layers,
  };
  if (timeline?.frameLabels !== undefined) body.frameLabels = timeline.frameLabels;
  if (timeline?.frameComments !== undefined) body.frameComments = timeline.frameComments;
  if (timeline && Object.prototype.hasOwnProperty.call(timeline, 'layerMasks')) body.layerMasks = timeline.layerMasks;
  return body;
}

function checkFolders(folders: unknown): Set<string> {
  assertProject(folders === undefined || (isPlainArray(folders) && folders.length <= 128), 'layer folders');
  const byId = new Map<string, string | undefined>();
  for (const folder of (folders ?? []) as unknown[]) {
    assertProject(
      isPlainRecord(folder) &&
        typeof folder.id === 'string' &&
        folder.id !== '' &&
        !byId.has(folder.id) &&
        typeof folder.name === 'string' &&
        folder.name.length >= 1 &&
        folder.name.length <= 80 &&
        (folder.parentId === undefined || typeof folder.parentId === 'string'),
      'folder metadata',
    );
    byId.set(folder.id as string, folder.parentId as string | undefined);
  }
  for (const id of byId.keys()) {
    const chain = new Set<string>([id]);
    let parent = byId.get(id);
    while (parent !== undefined) {
      assertProject(!chain.has(parent) && chain.size < 8, 'folder cycle or depth');
      assertProject(byId.has(parent), 'folder parent');
      chain.add(parent);
      parent = byId.get(parent);
    }
  }
  return new Set(byId.keys());
}

function checkLayers(
  body: Body,
  symbolBody: boolean,
  masks: ReturnType<typeof validateLayerMasks>,
  library: { symbolIds: ReadonlySet<string>; expansion: ReadonlyMap<string, SymbolExpansion> },
  memo?: ValidationMemo,
  proven: ProvenLayers = NO_PROVEN_LAYERS,
): void {
  const layers = body.layers;
  assertProject(isPlainArray(layers) && layers.length >= 1 && layers.length <= 1000, 'layers');
  const folderIds = checkFolders(body.folders);
  const duration = body.duration as number;
  const inMasks = new Set<string>();
  for (const mask of masks) {
    inMasks.add(mask.maskLayerId);
    for (const id of mask.layerIds) inMasks.add(id);
  }
  const layerIds = new Set<string>();
  const opacityBindings = body.opacityBindings as Project['opacityBindings'];
  const shapeContext: ShapeContext = {
    mergeLayer: false,
    symbolIds: library.symbolIds,
    symbolGroupDepth: new Map([...library.expansion].map(([id, facts]) => [id, facts.groupDepth])),
  };
  // Live spans read the keys and shapes of their own layer and of guide
  // layers, so they are checked once every layer's keys and shapes passed.
  const liveLayers: Layer[] = [];
  for (const value of layers) {
    assertProject(isPlainRecord(value), 'layer metadata');
    const layer = value as unknown as Layer & Record<string, unknown>;
    assertProject(!('restrictedArc' in layer), 'restricted arc timing belongs to independent group bindings');
    assertProject(
      typeof layer.id === 'string' &&
        !layerIds.has(layer.id) &&
        typeof layer.name === 'string' &&
        typeof layer.visible === 'boolean' &&
        typeof layer.locked === 'boolean',
      'layer metadata',
    );
    layerIds.add(layer.id);
    assertProject(layer.outline === undefined || typeof layer.outline === 'boolean', 'layer outline');
    assertProject(layer.outlineColor === undefined || isColour(layer.outlineColor), 'layer outline color');
    assertProject(!('opacityBindings' in layer), 'opacity bindings belong to the root document');
    if ('guideLayer' in layer) {
      assertProject(layer.guideLayer === true && !symbolBody, 'root guide layer role');
      assertProject(!inMasks.has(layer.id), 'guide layers cannot participate in masks');
    }
    assertProject(!(symbolBody && 'liveMotionSpans' in layer), 'live motion is root-only');
    validateRememberedMotionSpans(layer.motionSpans);
    if (layer.liveMotionSpans !== undefined) liveLayers.push(layer);
    assertProject(layer.folderId === undefined || (typeof layer.folderId === 'string' && folderIds.has(layer.folderId)), 'layer folder reference');
    assertProject(layer.drawingMode === undefined || layer.drawingMode === 'object' || layer.drawingMode === 'merge', 'drawing mode');
    const keys = layer.keys as unknown;
    assertProject(isPlainArray(keys) && keys.length >= 1 && isPlainRecord(keys[0]) && keys[0].frame === 0, 'initial keyframe');
    shapeContext.mergeLayer = layer.drawingMode === 'merge';
    const holdsKey = provenKeyTest(proven.of(layer));
    let previous = -1;
    for (const keyValue of keys) {
      assertProject(isPlainRecord(keyValue), 'keyframe ordering');
      const key = keyValue as Record<string, unknown>;
      validateOpenMotionTween(key);
      assertProject(!('restrictedArc' in key), 'restricted arc timing belongs to independent group bindings');
      const frame = key.frame;
      assertProject(typeof frame === 'number' && Number.isInteger(frame) && frame > previous && frame < duration, 'keyframe ordering');
      previous = frame;
      const kind = `${symbolBody}:${shapeContext.mergeLayer}`;
      if (holdsKey(key) || memo?.keys.get(key)?.has(kind)) continue;
      const shapes = key.shapes;
      assertProject(isPlainArray(shapes) && shapes.length <= 100_000, 'shapes');
      const walk = newGroupWalk();
      const ids = new Set<string>();
      let expanded = 0;
      for (const shape of shapes) {
        validateShape(shape, shapeContext, walk, ids);
        const symbolId = (shape as Shape).symbolId;
        expanded += symbolId !== undefined ? (library.expansion.get(symbolId)?.count ?? 1) : 1;
      }
      finishGroupWalk(walk, ids);
      if (!symbolBody) assertProject(expanded <= 100_000, 'nested symbol expansion budget');
      if (memo && isRegisteredSnapshot(key)) memo.keys.set(key, new Set([...(memo.keys.get(key) ?? []), kind]));
    }
  }
  if (liveLayers.length > 0) checkBindingList(opacityBindings);
  for (const layer of liveLayers) {
    validateLiveMotionSpans(layer, duration, opacityBindings);
    for (const span of layer.liveMotionSpans ?? []) {
      if (span.guide) resolveLinkedGuide(layers as Layer[], layer.id, span.guide);
    }
  }
}

/** The opacity binding list as far as the live-span checks read it; the full check runs after the layers. */
function checkBindingList(bindings: unknown): void {
  if (bindings === undefined) return;
  if (!Array.isArray(bindings)) throw new Error('Expected an array of opacity bindings.');
  for (const binding of bindings) if (!isPlainRecord(binding)) throw new Error('Invalid opacity binding.');
}

function checkBitmapFills(layers: readonly Layer[], symbols: readonly SymbolDefinition[], assets: readonly Asset[], memo?: ValidationMemo): void {
  const bitmaps = new Map<string, number>();
  for (const asset of assets) if (asset.bitmap) bitmaps.set(asset.id, asset.bitmap.width * asset.bitmap.height);
  const referenced = new Set<string>();
  const visit = (shapes: readonly Shape[]) => {
    for (const shape of shapes) {
      const fill = shape.bitmap as unknown;
      if (fill === undefined) continue;
      assertProject(isPlainRecord(fill) && typeof fill.assetId === 'string' && bitmaps.has(fill.assetId), 'bitmap fill reference');
      assertProject(
        isNumberIn(fill.x, -100_000, 100_000) &&
          isNumberIn(fill.y, -100_000, 100_000) &&
          isNumberIn(fill.width, 0, 100_000) &&
          (fill.width as number) > 0 &&
          isNumberIn(fill.height, 0, 100_000) &&
          (fill.height as number) > 0 &&
          (fill.repeat === undefined || typeof fill.repeat === 'boolean'),
        'bitmap fill mapping',
      );
      if (fill.transform !== undefined) {
        const transform = fill.transform;
        assertProject(
          Array.isArray(transform) && transform.length === 4 && transform.every((entry) => isNumberIn(entry, -100, 100)),
          'bitmap fill transform',
        );
        const [a, b, c, d] = transform as number[];
        assertProject(Math.abs(a * d - b * c) >= 1e-6, 'singular bitmap fill transform');
      }
      referenced.add(fill.assetId as string);
    }
  };
  const visitKey = (key: LayerKey) => {
    const known = memo?.fills.get(key);
    if (known) {
      for (const id of known) referenced.add(id);
      return;
    }
    const before = new Set(referenced);
    visit(key.shapes);
    if (memo && isRegisteredSnapshot(key)) memo.fills.set(key, [...referenced].filter((id) => !before.has(id)));
  };
  for (const layer of layers) for (const key of layer.keys) visitKey(key);
  for (const symbol of symbols) for (const layer of symbolLayers(symbol)) for (const key of layer.keys) visitKey(key);
  let pixels = 0;
  for (const id of referenced) pixels += bitmaps.get(id) ?? 0;
  assertProject(pixels <= 32_000_000, 'referenced bitmap pixel budget');
}

function checkGuides(guides: unknown): void {
  if (guides === undefined) return;
  assertProject(isPlainArray(guides) && guides.length <= 1000, 'guides');
  const ids = new Set<string>();
  for (const guide of guides) {
    assertProject(
      isPlainRecord(guide) &&
        typeof guide.id === 'string' &&
        !ids.has(guide.id) &&
        (guide.axis === 'x' || guide.axis === 'y') &&
        isNumberIn(guide.position, -100_000, 100_000),
      'guide',
    );
    ids.add(guide.id as string);
  }
}
