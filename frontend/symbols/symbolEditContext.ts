// The stage surroundings of a symbol edit: the artwork painted below and above
// the edited instance, the matrix from definition space to stage space, and
// the path from the stage down to the edited definition. Everything here is a
// copy; nothing is shared with the document it was read from.
import { cloneJson, contentStamp } from '../base/plainData';
import { hideGuideLayers, keyAtFrame } from '../document/project';
import type { Layer, LayerMask, Matrix, Project, Shape, SymbolDefinition } from '../document/records';
import { symbolDuration, symbolLayers } from '../document/symbols';
import { IDENTITY, multiplyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { expandSymbolArtwork, graphicSymbolFrame, playbackOf } from '../motion/symbolPlayback';
import { effectiveMasks } from '../stage/layerMasks';
import { instanceMatrix } from './symbolModel';

export const DEFAULT_OUTLINE_COLOR = '#00a6b8';

export const CHOOSE_STAGE_INSTANCE = 'Choose a symbol instance on an editable visible layer.';
export const CHOOSE_SYMBOL_TRACK = 'Choose an editable symbol track.';
export const CHOOSE_TIMELINE_FRAME = 'Choose a frame inside the symbol timeline.';
export const APPLY_TIMELINE_FIRST = 'Apply timeline edits before navigating from the stage.';
export const CHOOSE_NESTED_INSTANCE = 'Choose a nested symbol instance.';
export const OUTSIDE_CAPTURED_GROUP = 'The original symbol is outside the captured group.';
export const ORIGINAL_STAGE_INSTANCE = 'Choose an original stage instance and integer frame.';
export const ENCLOSING_DEFINITION_GONE = 'Original enclosing definition disappeared.';
export const ORIGINAL_NESTED_INSTANCE = 'Choose an original nested instance.';
export const STAGE_ANCESTRY_CHANGED = 'Original stage ancestry or captured context changed. Cancel and reopen symbol editing.';

/**
 * Which layer each surrounding item came from, kept when the scene or an
 * enclosing symbol's timeline uses layer masks: a stage layer id, or the id
 * of a layer of an enclosing timeline as its level names it.
 */
export interface ReferenceLayers {
  instanceLayerId: string;
  under: string[];
  over: string[];
  /** The masked timelines of enclosing symbols that the instance lies inside, outermost first. */
  levels?: ReferenceLevel[];
}

/** An enclosing symbol's timeline with layer masks: its layers (bottom first) and masks, under the ids the items refer to. */
export interface ReferenceLevel {
  layers: string[];
  masks: LayerMask[];
  /** The layer of the timeline that holds the instance (or the enclosing instance of a deeper level). */
  instanceLayerId: string;
}

/** The layer id that items of the stage stand under when only an enclosing timeline masks: the whole stage as one layer. */
export const WHOLE_STAGE_LAYER = 'stage';

/** The layer holding the instance at the innermost level: where items of the instance's own layer belong. */
function innermostLayer(reference: ReferenceLayers): string {
  return reference.levels?.at(-1)?.instanceLayerId ?? reference.instanceLayerId;
}

/** The reference layers of a context whose stage has no masks: the instance and every surrounding item on the whole stage as one layer. */
export function wholeStageReference(context: Pick<SymbolEditContext, 'under' | 'over'>): ReferenceLayers {
  return {
    instanceLayerId: WHOLE_STAGE_LAYER,
    under: context.under.map(() => WHOLE_STAGE_LAYER),
    over: context.over.map(() => WHOLE_STAGE_LAYER),
  };
}

/**
 * The reference layers of a context entering an enclosing timeline with
 * masks: a new level whose layer ids are prefixed with the level's depth,
 * so they never meet stage ids or another level's; a context without
 * reference layers gets them, its stage items on the whole stage.
 */
function enterMaskedLevel(context: SymbolEditContext, layers: readonly Layer[], masks: readonly LayerMask[], layerId: string): (id: string) => string {
  const reference = (context.referenceLayers ??= wholeStageReference(context));
  const depth = (reference.levels?.length ?? 0) + 1;
  const idOf = (id: string) => `${depth}/${id}`;
  const level: ReferenceLevel = {
    layers: layers.map((layer) => idOf(layer.id)),
    masks: masks.map((mask) => ({ maskLayerId: idOf(mask.maskLayerId), layerIds: mask.layerIds.map(idOf) })),
    instanceLayerId: idOf(layerId),
  };
  reference.levels = [...(reference.levels ?? []), level];
  return idOf;
}

export interface SymbolEditContext {
  initialFrame: number;
  artworkFrame: number;
  matrix: Matrix;
  under: Shape[];
  over: Shape[];
  underOutline: (string | null)[];
  overOutline: (string | null)[];
  referenceLayers?: ReferenceLayers;
  width: number;
  height: number;
  background: string;
  opacity: number;
}

/** A layer and frame inside an enclosing definition. */
export interface SymbolLocation {
  layerId: string;
  frame: number;
}

export interface StagePathChild {
  instanceId: string;
  location?: SymbolLocation;
  groups?: string[];
}

export interface StagePath {
  layerId: string;
  instanceId: string;
  frame: number;
  groups?: string[];
  children: StagePathChild[];
}

/** The colour a layer shown as outlines is drawn in, or null when it is drawn normally. */
export function outlineOf(layer: Pick<Layer, 'outline' | 'outlineColor'>): string | null {
  return layer.outline === true ? (layer.outlineColor ?? DEFAULT_OUTLINE_COLOR) : null;
}

function definitionIn(symbols: readonly SymbolDefinition[] | undefined, id: string | undefined): SymbolDefinition | undefined {
  return id === undefined ? undefined : symbols?.find((symbol) => symbol.id === id);
}

/** The frame the instance shows after `elapsed` parent frames: a button's up frame, 0 for a movie clip, else the graphic clock. */
function instanceFrame(instance: Shape, definition: SymbolDefinition, elapsed: number): number {
  if (definition.buttonStates) return definition.buttonStates.up;
  const playback = playbackOf(instance);
  if (playback.mode === 'movie') return 0;
  return graphicSymbolFrame(symbolDuration(definition), playback.mode, playback.firstFrame, elapsed);
}

/** Expanded artwork placed by the matrix, with the opacity multiplied in. */
function placed(symbols: Pick<Project, 'symbols'>, shapes: readonly Shape[], elapsed: number, matrix: Matrix, opacity: number): Shape[] {
  return expandSymbolArtwork(symbols, shapes, elapsed).map((shape) => {
    const m = multiplyMatrix(matrix, shapeMatrix(shape));
    const copy: Shape = { ...cloneJson(shape), x: m[4], y: m[5], rotation: 0, transform: [m[0], m[1], m[2], m[3]] };
    if (opacity !== 1) copy.opacity = (shape.opacity ?? 1) * opacity;
    return copy;
  });
}

/**
 * The context of an instance on a scene layer at a scene frame: the visible
 * layers' artwork split around the instance, with outline colours and, when
 * the scene masks layers, the layer each item came from.
 */
export function stageInstanceContext(document: Project, layerId: string, instanceId: string, frame: number): SymbolEditContext {
  const layer = document.layers.find((candidate) => candidate.id === layerId);
  const key = layer && layer.keys.length > 0 ? keyAtFrame(layer, frame) : undefined;
  const instance = key && key.frame <= frame ? key.shapes.find((shape) => shape.id === instanceId) : undefined;
  const definition = instance?.kind === 'symbol' ? definitionIn(document.symbols, instance.symbolId) : undefined;
  if (!layer || !layer.visible || layer.locked || !key || !instance || !definition) throw new Error(CHOOSE_STAGE_INSTANCE);
  const masked = (document.layerMasks?.length ?? 0) > 0;
  const context: SymbolEditContext = {
    initialFrame: instanceFrame(instance, definition, frame - key.frame),
    artworkFrame: 0,
    matrix: instanceMatrix(instance, definition),
    under: [],
    over: [],
    underOutline: [],
    overOutline: [],
    width: document.width,
    height: document.height,
    background: document.background,
    opacity: instance.opacity ?? 1,
  };
  if (masked) context.referenceLayers = { instanceLayerId: layerId, under: [], over: [] };
  let below = true;
  for (const visible of hideGuideLayers(document).layers) {
    if (!visible.visible || visible.keys.length === 0) continue;
    const shown = keyAtFrame(visible, frame);
    if (shown.frame > frame) continue;
    const outline = outlineOf(visible);
    for (const shape of shown.shapes) {
      if (visible.id === layerId && shape.id === instanceId) {
        below = false;
        continue;
      }
      const items = expandSymbolArtwork(document, [shape], frame - shown.frame).map((item) => cloneJson(item));
      (below ? context.under : context.over).push(...items);
      (below ? context.underOutline : context.overOutline).push(...items.map(() => outline));
      context.referenceLayers?.[below ? 'under' : 'over'].push(...items.map(() => visible.id));
    }
  }
  return context;
}

/**
 * Adds the definition's other visible layers at the frame to the context:
 * layers before the edited one on top of `under`, layers after it below
 * `over`; `artworkFrame` becomes the frames since the edited layer's key.
 */
export function symbolFrameContext(
  context: SymbolEditContext,
  definition: SymbolDefinition,
  layerId: string,
  frame: number,
  symbols: readonly SymbolDefinition[],
): SymbolEditContext {
  const layers = symbolLayers(definition);
  const index = layers.findIndex((layer) => layer.id === layerId);
  if (index < 0) throw new Error(CHOOSE_SYMBOL_TRACK);
  const next = cloneJson(context);
  const masks = effectiveMasks(layers, definition.timeline?.layerMasks);
  // Inside a timeline with masks, each item keeps the layer it came from; otherwise it joins the instance's layer.
  const idOf = masks.length > 0 ? enterMaskedLevel(next, layers, masks, layerId) : null;
  const before: Shape[] = [];
  const beforeOutline: (string | null)[] = [];
  const beforeLayers: string[] = [];
  const after: Shape[] = [];
  const afterOutline: (string | null)[] = [];
  const afterLayers: string[] = [];
  layers.forEach((layer, position) => {
    if (position === index || !layer.visible) return;
    const key = keyAtFrame(layer, frame);
    if (key.frame > frame) return;
    const items = placed({ symbols: [...symbols] }, key.shapes, frame - key.frame, context.matrix, context.opacity);
    const outline = outlineOf(layer);
    (position < index ? before : after).push(...items);
    (position < index ? beforeOutline : afterOutline).push(...items.map(() => outline));
    (position < index ? beforeLayers : afterLayers).push(...items.map(() => idOf?.(layer.id) ?? ''));
  });
  next.under.push(...before);
  next.underOutline.push(...beforeOutline);
  next.over.unshift(...after);
  next.overOutline.unshift(...afterOutline);
  if (next.referenceLayers) {
    const from = innermostLayer(next.referenceLayers);
    next.referenceLayers.under.push(...beforeLayers.map((id) => (idOf ? id : from)));
    next.referenceLayers.over.unshift(...afterLayers.map((id) => (idOf ? id : from)));
  }
  next.artworkFrame = frame - keyAtFrame(layers[index], frame).frame;
  return next;
}

/** `symbolFrameContext`, or the context itself where it cannot be narrowed to that layer and frame. */
export function symbolFrameContextOr(...args: Parameters<typeof symbolFrameContext>): SymbolEditContext {
  try {
    return symbolFrameContext(...args);
  } catch {
    return args[0];
  }
}

/**
 * The context of an instance inside a definition that is itself edited with
 * `context`: at a layer and frame of its timeline, or among its base shapes.
 */
export function nestedInstanceContext(
  context: SymbolEditContext,
  definition: SymbolDefinition,
  instanceId: string,
  symbols: readonly SymbolDefinition[],
  location?: SymbolLocation,
): SymbolEditContext {
  let base = context;
  let shapes: readonly Shape[];
  if (location) {
    const layer = symbolLayers(definition).find((candidate) => candidate.id === location.layerId);
    if (!layer || !layer.visible || layer.locked) throw new Error(CHOOSE_SYMBOL_TRACK);
    if (!Number.isInteger(location.frame) || location.frame < 0 || location.frame >= symbolDuration(definition)) {
      throw new Error(CHOOSE_TIMELINE_FRAME);
    }
    base = symbolFrameContext(context, definition, layer.id, location.frame, symbols);
    shapes = keyAtFrame(layer, location.frame).shapes;
  } else {
    if (definition.timeline !== undefined) throw new Error(APPLY_TIMELINE_FIRST);
    shapes = definition.shapes;
  }
  const index = shapes.findIndex((shape) => shape.id === instanceId);
  const instance = shapes[index];
  const nested = instance?.kind === 'symbol' ? definitionIn(symbols, instance.symbolId) : undefined;
  if (!instance || !nested) throw new Error(CHOOSE_NESTED_INSTANCE);
  const library = { symbols: [...symbols] };
  const next = cloneJson(base);
  const before = placed(library, shapes.slice(0, index), base.artworkFrame, base.matrix, base.opacity);
  const after = placed(library, shapes.slice(index + 1), base.artworkFrame, base.matrix, base.opacity);
  next.under.push(...before);
  next.underOutline.push(...before.map(() => null));
  next.over.unshift(...after);
  next.overOutline.unshift(...after.map(() => null));
  if (next.referenceLayers) {
    const from = innermostLayer(next.referenceLayers);
    next.referenceLayers.under.push(...before.map(() => from));
    next.referenceLayers.over.unshift(...after.map(() => from));
  }
  next.matrix = multiplyMatrix(base.matrix, instanceMatrix(instance, nested));
  next.opacity = base.opacity * (instance.opacity ?? 1);
  next.initialFrame = instanceFrame(instance, nested, base.artworkFrame);
  next.artworkFrame = 0;
  return next;
}

/** The context of an edit without a stage: nothing around it, identity placement, the definition's size on white. */
export function plainSymbolContext(definition: Pick<SymbolDefinition, 'width' | 'height'>): SymbolEditContext {
  return {
    initialFrame: 0,
    artworkFrame: 0,
    matrix: [...IDENTITY] as Matrix,
    under: [],
    over: [],
    underOutline: [],
    overOutline: [],
    width: definition.width,
    height: definition.height,
    background: '#ffffff',
    opacity: 1,
  };
}

/** The instance lies inside the captured group path (its group list starts with it). */
export function checkCapturedGroups(groups: readonly string[] | undefined, instance: Shape): void {
  if (!groups || groups.length === 0) return;
  const own = instance.groups ?? [];
  if (groups.some((group, index) => own[index] !== group)) throw new Error(OUTSIDE_CAPTURED_GROUP);
}

/** Two group paths are the same list of ids. */
export function sameGroups(a: readonly string[] | undefined, b: readonly string[] | undefined): boolean {
  const left = a ?? [];
  const right = b ?? [];
  return left.length === right.length && left.every((group, index) => group === right[index]);
}

/** The instance a nested pick names: at the location's key, or among the base shapes. */
export function nestedPick(definition: SymbolDefinition, instanceId: string, location: SymbolLocation | undefined): Shape | undefined {
  if (!location) return definition.shapes.find((shape) => shape.id === instanceId);
  const layer = symbolLayers(definition).find((candidate) => candidate.id === location.layerId);
  return layer ? keyAtFrame(layer, location.frame).shapes.find((shape) => shape.id === instanceId) : undefined;
}

/**
 * Derives the context again from the document along the stage path and
 * proves that it leads to the session's definition with the captured
 * context; throws the first failure.
 */
export function verifyStagePath(document: Project, path: StagePath, sessionId: string, captured: SymbolEditContext): void {
  if (!Number.isInteger(path.frame) || path.frame < 0 || path.frame >= document.duration) throw new Error(ORIGINAL_STAGE_INSTANCE);
  let context: SymbolEditContext;
  try {
    context = stageInstanceContext(document, path.layerId, path.instanceId, path.frame);
  } catch {
    throw new Error(ORIGINAL_STAGE_INSTANCE);
  }
  const layer = document.layers.find((candidate) => candidate.id === path.layerId)!;
  let instance = keyAtFrame(layer, path.frame).shapes.find((shape) => shape.id === path.instanceId)!;
  checkCapturedGroups(path.groups, instance);
  const symbols = document.symbols ?? [];
  let definitionId = instance.symbolId;
  for (const child of path.children) {
    const enclosing = definitionIn(symbols, definitionId);
    if (!enclosing) throw new Error(ENCLOSING_DEFINITION_GONE);
    try {
      context = nestedInstanceContext(context, enclosing, child.instanceId, symbols, child.location);
    } catch {
      throw new Error(ORIGINAL_NESTED_INSTANCE);
    }
    instance = nestedPick(enclosing, child.instanceId, child.location)!;
    checkCapturedGroups(child.groups, instance);
    definitionId = instance.symbolId;
  }
  if (definitionId !== sessionId || contentStamp(context) !== contentStamp(captured)) throw new Error(STAGE_ANCESTRY_CHANGED);
}

