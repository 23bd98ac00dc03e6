// A symbol's definition as a document of its own, the symbol scene, which
// the whole main editor can edit in place of the open document; and the way
// back: the edited scene turned into the definition again, with the nested
// symbols and bitmaps the scene may add to the library.
import { cloneJson, contentStamp } from '../base/plainData';
import { freezeDocument, sameJsonText } from '../document/documentValues';
import { newId } from '../document/project';
import type { Asset, ButtonStates, Layer, Matrix, Project, SymbolBaseLayer, SymbolDefinition, SymbolTimelineRecord } from '../document/records';
import { BASE_LAYER_ID, symbolLayers } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { isVectorDrawing } from '../geometry/shapeKinds/shapeKindTable';
import { atan2, hypot } from '../base/deterministicMath';
import type { SymbolEditContext } from './symbolEditContext';
import { draftsMerged } from './symbolSession';

export const BUTTON_STATES_OUTSIDE = 'Keep all mapped Button state frames within the timeline.';
export const SCENE_DATA_CHANGED = 'This edit changes scene-level data. Undo it before saving the symbol.';
export const UNSUPPORTED_LAYERS = 'The symbol needs its Artwork base layer, supported layer settings and at most 10,000 frames.';
export const UNOWNED_LIBRARY = 'This edit changes unowned library data.';
export const UNOWNED_BITMAPS = 'The symbol draft changes unowned bitmap data.';
export const INVALID_NESTED_OWNERSHIP = 'Invalid nested symbol draft ownership.';
export const BUTTON_FRAME_OUTSIDE = 'Choose a Button state frame within the timeline.';
export const CHANGE_BUTTON_STATE_FRAME = 'Change Button state frame';
export const NEW_NESTED_IDENTITY_CHANGED = 'The new nested symbol identity changed.';

const SCENE_SIDE_LIMIT = 8192;
const TIMELINE_LIMIT = 10_000;

/** How the scene sits on the stage in place: the instance's matrix taken apart. */
export interface StageMapping {
  matrix: Matrix;
  inverse: Matrix;
  scale: number;
  aspect: number;
  shear: number;
  /** Degrees. */
  rotation: number;
}

/**
 * What a symbol scene carries besides a document's fields: the button
 * states of the symbol (edited with the scene, so undo covers them), the
 * library symbols whose drafts it owns besides those made inside it (child
 * scopes applied into it), and the ids of the bitmaps it appended.
 */
export interface SymbolSceneFields {
  symbolSceneButtonStates?: ButtonStates;
  symbolSceneNestedIds?: string[];
  symbolSceneBitmapIds?: string[];
}

export type SymbolSceneProject = Project & SymbolSceneFields;

export interface SymbolScene {
  project: Project;
  extent: { width: number; height: number };
  stage?: StageMapping;
  /** A copy of the scene as built, which ownership checks compare against. */
  initial: Project;
}

function invert(m: Matrix): Matrix | null {
  const det = m[0] * m[3] - m[1] * m[2];
  if (!Number.isFinite(det) || det === 0) return null;
  const a = m[3] / det;
  const b = -m[1] / det;
  const c = -m[2] / det;
  const d = m[0] / det;
  const inverse: Matrix = [a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])];
  return inverse.every(Number.isFinite) ? inverse : null;
}

/**
 * The matrix as rotation, uniform scale, aspect and shear: m = R(θ)·s·[1 shear; 0 aspect]
 * in column form; 1 and 0 for a rotation with uniform scale.
 */
export function stageMapping(matrix: Matrix): StageMapping | null {
  if (!matrix.every(Number.isFinite)) return null;
  const inverse = invert(matrix);
  if (!inverse) return null;
  const [a, b, c, d] = matrix;
  const scale = hypot(a, b);
  const cosine = a / scale;
  const sine = b / scale;
  // Columns: (a, b) = s·(cos, sin); (c, d) = s·(shear·(cos, sin) + aspect·(−sin, cos)).
  const shear = (c * cosine + d * sine) / scale;
  const aspect = (d * cosine - c * sine) / scale;
  const rotation = (atan2(b, a) * 180) / Math.PI;
  if (![scale, shear, aspect, rotation].every(Number.isFinite) || scale === 0) return null;
  return { matrix: [...matrix] as Matrix, inverse, scale, aspect, shear, rotation };
}

/** A layer's drawing mode in the scene: its own, else object drawing where it holds text, instances or groups, else merge. */
function sceneLayer(layer: Layer): Layer {
  if (layer.drawingMode !== undefined) return layer;
  const needsObjects = layer.keys.some((key) => key.shapes.some((shape) => !isVectorDrawing(shape) || (shape.groups?.length ?? 0) > 0));
  return { ...layer, drawingMode: needsObjects ? 'object' : 'merge' };
}

/**
 * The symbol as a document: its layers, masks, scripts, labels and comments,
 * a stage of its size (whole units, 1 to 8192), and the library. Nothing
 * when it cannot be shown: a size that is not finite or negative, a
 * placement that cannot be inverted, or layer masks without the reference
 * layers of the context. The scene shares the records of the frozen
 * document and definition it is built from (edits make new records, never
 * change shared ones), so it is frozen too, and serves as its own initial
 * copy.
 */
export function symbolSceneFromDefinition(document: Project, definition: SymbolDefinition, context?: SymbolEditContext): SymbolScene | null {
  if (!Number.isFinite(definition.width) || !Number.isFinite(definition.height) || definition.width < 0 || definition.height < 0) return null;
  const timeline = definition.timeline;
  if ((timeline?.layerMasks?.length ?? 0) > 0 && context !== undefined && context.referenceLayers === undefined) return null;
  let stage: StageMapping | undefined;
  if (context) {
    const mapping = stageMapping(context.matrix);
    if (!mapping) return null;
    stage = mapping;
  }
  const side = (value: number) => Math.min(SCENE_SIDE_LIMIT, Math.max(1, Math.ceil(value)));
  const project: Project = {
    schemaVersion: document.schemaVersion,
    id: newId(),
    name: definition.name,
    width: side(definition.width),
    height: side(definition.height),
    fps: document.fps,
    background: document.background,
    duration: timeline?.duration ?? 1,
    layers: symbolLayers(definition).map(sceneLayer),
    assets: document.assets,
  };
  if (document.symbols) project.symbols = document.symbols;
  if (document.libraryFolders) project.libraryFolders = document.libraryFolders;
  if (document.libraryLinks) project.libraryLinks = document.libraryLinks;
  if (document.libraryItems) project.libraryItems = document.libraryItems;
  if (timeline?.layerMasks) project.layerMasks = timeline.layerMasks;
  if (timeline?.frameScripts) project.frameScripts = timeline.frameScripts;
  if (timeline?.frameLabels) project.frameLabels = timeline.frameLabels;
  if (timeline?.frameComments) project.frameComments = timeline.frameComments;
  if (definition.multiFramePivot) project.multiFramePivot = definition.multiFramePivot;
  if (definition.buttonStates) (project as SymbolSceneProject).symbolSceneButtonStates = definition.buttonStates;
  freezeDocument(validateProject(project));
  return { project, extent: { width: project.width, height: project.height }, ...(stage ? { stage } : {}), initial: project };
}

/**
 * The scene with a definition's timeline written in: its layers (keeping
 * the scene's drawing modes where the definition has none), masks,
 * duration, scripts, labels, comments, pivot and button states; the rest
 * of the scene stays. Validated.
 */
export function applyDefinitionToSymbolScene(scene: SymbolSceneProject, definition: SymbolDefinition): SymbolSceneProject {
  const modes = new Map(scene.layers.map((layer) => [layer.id, layer.drawingMode]));
  const timeline = definition.timeline;
  const next: SymbolSceneProject = {
    ...scene,
    duration: timeline?.duration ?? 1,
    layers: symbolLayers(definition).map((layer) => {
      const mode = layer.drawingMode ?? modes.get(layer.id);
      return sceneLayer(mode === undefined ? layer : { ...layer, drawingMode: mode });
    }),
  };
  for (const field of ['layerMasks', 'frameScripts', 'frameLabels', 'frameComments', 'multiFramePivot', 'symbolSceneButtonStates'] as const) delete next[field];
  if (timeline?.layerMasks) next.layerMasks = timeline.layerMasks;
  if (timeline?.frameScripts) next.frameScripts = timeline.frameScripts;
  if (timeline?.frameLabels) next.frameLabels = timeline.frameLabels;
  if (timeline?.frameComments) next.frameComments = timeline.frameComments;
  if (definition.multiFramePivot) next.multiFramePivot = definition.multiFramePivot;
  if (definition.buttonStates) next.symbolSceneButtonStates = definition.buttonStates;
  return validateProject(next) as SymbolSceneProject;
}

/** Fields of the scene that become the definition's, or belong to the library; everything else must stay as built. */
const SCENE_OWN_FIELDS = new Set([
  'layers',
  'layerMasks',
  'duration',
  'frameScripts',
  'frameLabels',
  'frameComments',
  'multiFramePivot',
  'symbols',
  'assets',
  'libraryLinks',
  'libraryItems',
  'libraryFolders',
  'symbolSceneButtonStates',
  'symbolSceneNestedIds',
  'symbolSceneBitmapIds',
]);

function sceneLevelData(project: Project): Record<string, unknown> {
  return Object.fromEntries(Object.entries(project).filter(([key]) => !SCENE_OWN_FIELDS.has(key)));
}

/** What the scene adds to the library: symbols created in it and bitmaps appended to its assets. */
export interface SceneDrafts {
  nested: SymbolDefinition[];
  bitmaps: Asset[];
}

/** The fields of a definition that its drafts may change: its artwork and timeline. */
const ARTWORK_FIELDS = ['shapes', 'timeline', 'buttonStates', 'baseLayer', 'multiFramePivot', 'openMotionTween'] as const;

/**
 * The symbols whose drafts the scene owns: those made inside it, and those
 * it lists (child scopes applied into it), which must be unique existing
 * symbols.
 */
function ownedSymbolIds(initial: Project, current: SymbolSceneProject): Set<string> {
  const present = new Set((current.symbols ?? []).map((symbol) => symbol.id));
  const before = new Set((initial.symbols ?? []).map((symbol) => symbol.id));
  const listed = current.symbolSceneNestedIds;
  if (listed !== undefined) {
    if (!Array.isArray(listed) || listed.length === 0 || new Set(listed).size !== listed.length || !listed.every((id) => typeof id === 'string' && present.has(id))) {
      throw new Error(INVALID_NESTED_OWNERSHIP);
    }
  }
  return new Set([...present].filter((id) => !before.has(id)).concat(listed ?? []));
}

/**
 * The library changes the scene may carry: drafts of the symbols it owns
 * (their artwork and timeline; new ones whole) and appended bitmaps with
 * image data. Any other change of the library, its folders or links is
 * refused.
 */
export function ownedSceneDrafts(initial: Project, current: SymbolSceneProject): SceneDrafts {
  const owned = ownedSymbolIds(initial, current);
  const before = new Set((initial.symbols ?? []).map((symbol) => symbol.id));
  const added = new Set([...owned].filter((id) => !before.has(id)));
  const withoutArtwork = (symbols: readonly SymbolDefinition[] | undefined) =>
    (symbols ?? [])
      .filter((symbol) => !added.has(symbol.id))
      .map((symbol) => {
        if (!owned.has(symbol.id)) return symbol;
        const rest: Partial<SymbolDefinition> = { ...symbol };
        for (const field of ARTWORK_FIELDS) delete rest[field];
        return rest;
      });
  const unownedLinks = (project: Project) => (project.libraryLinks ?? []).filter((link) => !(link.kind === 'symbol' && added.has(link.id)));
  const unownedItems = (project: Project) => (project.libraryItems ?? []).filter((item) => !(item.kind === 'symbol' && added.has(item.id)));
  if (
    !sameJsonText(withoutArtwork(current.symbols), withoutArtwork(initial.symbols)) ||
    !sameJsonText(initial.libraryFolders ?? [], current.libraryFolders ?? []) ||
    !sameJsonText(unownedItems(initial), unownedItems(current))
  ) {
    throw new Error(UNOWNED_LIBRARY);
  }
  const assets = current.assets;
  const bitmaps = assets.slice(initial.assets.length);
  const listedBitmaps = current.symbolSceneBitmapIds;
  if (
    !sameJsonText(assets.slice(0, initial.assets.length), initial.assets) ||
    bitmaps.some((asset) => asset.bitmap?.dataUrl === undefined || asset.audio !== undefined) ||
    (listedBitmaps !== undefined && !sameJsonText(listedBitmaps, bitmaps.map((asset) => asset.id)))
  ) {
    throw new Error(UNOWNED_BITMAPS);
  }
  const bitmapIds = new Set(bitmaps.map((asset) => asset.id));
  const withoutNew = (project: Project) => unownedLinks(project).filter((link) => !(link.kind === 'bitmap' && bitmapIds.has(link.id)));
  if (!sameJsonText(withoutNew(initial), withoutNew(current))) throw new Error(UNOWNED_LIBRARY);
  const nested = (current.symbols ?? []).filter((symbol) => owned.has(symbol.id));
  return { nested: cloneJson(nested), bitmaps: cloneJson(bitmaps) };
}

/**
 * The scene with the drafts of a child scope written into its library: the
 * child's definition and the drafts it owns, and its bitmaps, all owned by
 * this scene from now on. Not yet validated.
 */
export function mergeNestedDrafts(scene: SymbolSceneProject, definitions: readonly SymbolDefinition[], bitmaps: readonly Asset[]): SymbolSceneProject {
  const merged: SymbolSceneProject = draftsMerged(scene, definitions, bitmaps);
  const nestedIds = [...(scene.symbolSceneNestedIds ?? [])];
  for (const definition of definitions) if (!nestedIds.includes(definition.id)) nestedIds.push(definition.id);
  if (nestedIds.length > 0) merged.symbolSceneNestedIds = nestedIds;
  if (bitmaps.length > 0) merged.symbolSceneBitmapIds = [...(scene.symbolSceneBitmapIds ?? []), ...bitmaps.map((asset) => asset.id)];
  return merged;
}

/**
 * Registers a symbol just made inside the scene (converted artwork) as one
 * the scene owns, on the scene being edited: it must not have existed
 * before the edit and must exist after it.
 */
export function adoptNestedSymbol(before: Project, scene: SymbolSceneProject, symbolId: string): void {
  const existed = (before.symbols ?? []).some((symbol) => symbol.id === symbolId);
  const exists = (scene.symbols ?? []).some((symbol) => symbol.id === symbolId);
  if (existed || !exists) throw new Error(NEW_NESTED_IDENTITY_CHANGED);
  scene.symbolSceneNestedIds = [...(scene.symbolSceneNestedIds ?? []).filter((id) => id !== symbolId), symbolId];
}

/**
 * The scene with one button state mapped to another frame: an integer
 * inside the scene's duration.
 */
export function withButtonStateFrame(scene: SymbolSceneProject, state: keyof ButtonStates, frame: number): SymbolSceneProject {
  const states = scene.symbolSceneButtonStates;
  if (!states || !Number.isInteger(frame) || frame < 0 || frame >= scene.duration) throw new Error(BUTTON_FRAME_OUTSIDE);
  return { ...scene, symbolSceneButtonStates: { ...states, [state]: frame } };
}

const DEFAULT_BASE: SymbolBaseLayer = { name: 'Artwork', visible: true, locked: false };

/**
 * The definition the edited scene stands for (sharing the scene's records,
 * which the editor never changes in place): it keeps its other fields and
 * takes the base layer's first key as its artwork, the later keys, further
 * layers, masks, scripts, labels and comments as its timeline, and the
 * pivot and button states.
 */
export function definitionFromSymbolScene(
  definition: SymbolDefinition,
  initial: Project,
  current: SymbolSceneProject,
  buttonStates: SymbolDefinition['buttonStates'] = current.symbolSceneButtonStates,
): SymbolDefinition {
  const duration = current.duration;
  if (buttonStates) {
    const frames = [buttonStates.up, buttonStates.over, buttonStates.down, buttonStates.hit];
    if (Object.keys(buttonStates).length !== 4 || !frames.every((frame) => Number.isInteger(frame) && frame >= 0 && frame < duration)) {
      throw new Error(BUTTON_STATES_OUTSIDE);
    }
  }
  if (!sameJsonText(sceneLevelData(initial), sceneLevelData(current))) throw new Error(SCENE_DATA_CHANGED);
  const [base, ...others] = current.layers;
  if (
    !base ||
    base.id !== BASE_LAYER_ID ||
    current.layers.some((layer) => layer.folderId !== undefined || (layer.liveMotionSpans?.length ?? 0) > 0) ||
    !Number.isInteger(duration) ||
    duration > TIMELINE_LIMIT ||
    base.keys[0]?.frame !== 0
  ) {
    throw new Error(UNSUPPORTED_LAYERS);
  }
  const written: SymbolDefinition = { ...definition };
  for (const field of ['buttonStates', 'openMotionTween', 'baseLayer', 'timeline', 'multiFramePivot'] as const) delete written[field];
  const [first, ...later] = base.keys;
  written.shapes = first.shapes;
  if (first.openMotionTween) written.openMotionTween = first.openMotionTween;
  if (buttonStates) written.buttonStates = { ...buttonStates };
  const baseLayer: SymbolBaseLayer = { name: base.name, visible: base.visible, locked: base.locked };
  if (base.outline !== undefined) baseLayer.outline = base.outline;
  if (base.outlineColor !== undefined) baseLayer.outlineColor = base.outlineColor;
  if (definition.baseLayer !== undefined || contentStamp(baseLayer) !== contentStamp(DEFAULT_BASE)) written.baseLayer = baseLayer;
  const initialModes = new Map(initial.layers.map((layer) => [layer.id, layer.drawingMode]));
  const originalModes = new Map((definition.timeline?.layers ?? []).map((layer) => [layer.id, layer.drawingMode]));
  const needsTimeline =
    definition.timeline !== undefined ||
    duration > 1 ||
    others.length > 0 ||
    later.length > 0 ||
    (base.motionSpans?.length ?? 0) > 0 ||
    (current.frameScripts?.length ?? 0) > 0 ||
    (current.frameLabels?.length ?? 0) > 0 ||
    (current.frameComments?.length ?? 0) > 0;
  if (needsTimeline) {
    const timeline: SymbolTimelineRecord = { duration, keys: later };
    if (current.layerMasks && current.layerMasks.length > 0) timeline.layerMasks = current.layerMasks;
    if (others.length > 0) {
      timeline.layers = others.map((layer) => {
        // The mode the scene gave a layer that had none goes again, unless the user changed it.
        if (originalModes.get(layer.id) !== undefined || initialModes.get(layer.id) !== layer.drawingMode) return layer;
        const { drawingMode: _mode, ...withoutMode } = layer;
        return withoutMode;
      });
    }
    if (base.motionSpans && base.motionSpans.length > 0) timeline.motionSpans = base.motionSpans;
    if (current.frameScripts && current.frameScripts.length > 0) timeline.frameScripts = current.frameScripts;
    if (current.frameLabels && current.frameLabels.length > 0) timeline.frameLabels = current.frameLabels;
    if (current.frameComments && current.frameComments.length > 0) timeline.frameComments = current.frameComments;
    written.timeline = timeline;
  }
  if (current.multiFramePivot) written.multiFramePivot = { ...current.multiFramePivot };
  return written;
}

/** The scene changed since it was built: edits make a new document, and undoing them all may lead back to equal content. */
export function sceneChanged(initial: Project, current: Project): boolean {
  return !sameJsonText(initial, current);
}
