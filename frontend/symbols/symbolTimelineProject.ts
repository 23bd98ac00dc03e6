// A symbol definition seen as a temporary project (its layers, "@base" first,
// its duration and the library with the definition in place) so the root
// timeline's operations run on it, and the definition rebuilt from it.
import { cloneJson } from '../base/plainData';
import { createProject } from '../document/project';
import type { Layer, LayerKey, Project, SymbolDefinition, SymbolTimelineRecord } from '../document/records';
import { BASE_LAYER_ID, requireSymbolArtwork, symbolDuration, symbolLayers } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { symbolArtworkCount } from '../motion/symbolRememberedMotion';
import { freshArtworkIds } from '../timeline/layerOperations';

export const MISSING_BASE_LAYER = 'Missing symbol base layer.';
export const SYMBOL_BUDGET = 'Edit exceeds the symbol artwork budget.';
export const EDITABLE_LAYER = 'Choose a visible unlocked symbol layer.';

export const SYMBOL_FRAME_LIMIT = 10_000;
export const SYMBOL_ARTWORK_LIMIT = 100_000;

/** The temporary project of a symbol: its layers (base first), its duration, the library with the draft in place. */
export function toSymbolTimelineProject(definition: SymbolDefinition, symbols: readonly SymbolDefinition[], assets: Project['assets']): Project {
  const project = createProject(definition.name);
  project.id = definition.id;
  project.duration = symbolDuration(definition);
  project.layers = cloneJson(symbolLayers(definition));
  project.assets = assets;
  const draft = cloneJson(definition);
  const library = symbols.map((symbol) => (symbol.id === definition.id ? draft : symbol));
  if (!symbols.some((symbol) => symbol.id === definition.id)) library.push(draft);
  project.symbols = library;
  return project;
}

/** After an artwork edit that keeps time: frame 0 of the base layer and the keys come back; duration and spans stay. */
export function fromSymbolTimelineProject(definition: SymbolDefinition, project: Pick<Project, 'layers'>): SymbolDefinition {
  const base = project.layers.find((layer) => layer.id === BASE_LAYER_ID);
  if (!base) throw new Error(MISSING_BASE_LAYER);
  const out = cloneJson(definition);
  const first = base.keys.find((key) => key.frame === 0);
  out.shapes = cloneJson(first?.shapes ?? []);
  if (first?.openMotionTween) out.openMotionTween = cloneJson(first.openMotionTween);
  else delete out.openMotionTween;
  if (out.timeline) {
    out.timeline.keys = cloneJson(base.keys.filter((key) => key.frame > 0));
    if (out.timeline.layers) out.timeline.layers = cloneJson(project.layers.filter((layer) => layer.id !== BASE_LAYER_ID));
  }
  return out;
}

/** After a time-changing edit: the whole definition from the project's layers and duration. */
export function projectToSymbolDefinition(definition: SymbolDefinition, project: Project, validate: boolean): SymbolDefinition {
  const [base, ...others] = project.layers;
  if (!base) throw new Error(MISSING_BASE_LAYER);
  requireSymbolArtwork(project.layers);
  const out = cloneJson(definition);
  const first = base.keys.find((key) => key.frame === 0);
  out.shapes = cloneJson(first?.shapes ?? []);
  if (first?.openMotionTween) out.openMotionTween = cloneJson(first.openMotionTween);
  else delete out.openMotionTween;
  const timeline: SymbolTimelineRecord = { ...(out.timeline ?? {}), duration: project.duration, keys: cloneJson(base.keys.slice(1)) };
  if (others.length > 0 || definition.timeline?.layers) timeline.layers = cloneJson(others);
  if ((base.motionSpans?.length ?? 0) > 0) timeline.motionSpans = cloneJson(base.motionSpans!);
  else delete timeline.motionSpans;
  out.timeline = timeline;
  if (validate) {
    const symbols = (project.symbols ?? []).map((symbol) => (symbol.id === out.id ? out : symbol));
    validateProject({ ...project, symbols });
  } else if (symbolArtworkCount(out, []) > SYMBOL_ARTWORK_LIMIT) {
    throw new Error(SYMBOL_BUDGET);
  }
  return cloneJson(out);
}

/** Whether the layer is a visible unlocked layer of the symbol. */
export function isEditableSymbolLayer(definition: SymbolDefinition, layerId: string): boolean {
  const layer = symbolLayers(definition).find((candidate) => candidate.id === layerId);
  return layer !== undefined && layer.visible && !layer.locked;
}

/** The layer, when it is a visible unlocked layer of the symbol. */
export function requireEditableSymbolLayer(definition: SymbolDefinition, layerId: string): Layer {
  const layer = symbolLayers(definition).find((candidate) => candidate.id === layerId);
  if (!layer || !layer.visible || layer.locked) throw new Error(EDITABLE_LAYER);
  return layer;
}

/** Copies of keys with one new id per old shape id and per old group id across all of them. */
export function cloneKeysWithFreshIds(keys: readonly LayerKey[]): LayerKey[] {
  const holder = { keys: cloneJson(keys as LayerKey[]) } as Layer;
  freshArtworkIds(holder);
  return holder.keys;
}
