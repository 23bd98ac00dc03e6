// The sampled motion stage's pure core: what the stage shows at a frame
// inside remembered spans (the generated poses as drawable artwork and the
// items that may be picked), the stamp that ties a pick and a presentation to
// the project text, frame and options they were made for, the pick itself,
// the remembered motion inside symbols that the stage can show, and the
// selection context from which several units are captured.
import { isRegisteredSnapshot } from '../base/plainData';
import type { Project, SymbolDefinition } from '../document/records';
import { captureRememberedChildren } from '../motion/rememberedCapture';
import { frameArtwork } from '../stage/frameArtwork';
import { captureSampledGroups, captureSampledRoots, type SampledSceneItem, type SampledSelectionContext, type SampledStageSample } from '../motion/sampledCapture';

export const CHILDREN_NOT_READY = 'Wait for remembered child preparation before editing.';
export const CHILD_SOURCE_CHANGED = 'Sampled child presentation source changed.';
export const CONTEXT_CHANGED = 'The original sampled selection context changed. Select it again.';
export const CONTEXT_SOURCE_CHANGED = 'The sampled selection source changed.';

/** What the stage draws and offers for the current frame; `pending` or `error` leave it empty. */
export interface SampledStagePresentation extends SampledStageSample {
  stamp: string;
  pending: boolean;
  error: string;
}

/** The picked unit: a root, or with complete groups the outer group and its members. */
export interface SampledStagePick {
  stamp: string;
  layerId: string;
  shapeId: string;
  groupId?: string;
  shapeIds?: string[];
}

/** The remembered motion inside symbols, evaluated for one stamp. */
export interface RememberedChildPreparation {
  stamp: string;
  pending: boolean;
  symbols?: SymbolDefinition[];
  error?: string;
}

/** Whether the symbols' remembered motion is shown, and the symbols that show it once they are ready. */
export interface RememberedChildren {
  wanted: boolean;
  symbols?: SymbolDefinition[];
}

/** The stamp of the project text, frame, complete-groups flag and remember-nested-artwork flag. */
export function sampledStageStamp(text: string, frame: number, groups: boolean, nested: boolean): string {
  return `${text}:${frame}:${groups}:${nested}`;
}

/** The project the stage draws: each visible layer holds just its key of the scene, without motion spans. */
function sceneProject(project: Project, scene: readonly SampledSceneItem[], symbols?: SymbolDefinition[]): Project {
  const keys = new Map(scene.map((item) => [item.layerId, item.key]));
  const layers = project.layers
    .filter((layer) => layer.visible && keys.has(layer.id))
    .map((layer) => {
      const { motionSpans: _remembered, liveMotionSpans: _live, ...rest } = layer;
      return { ...rest, keys: [keys.get(layer.id)!] };
    });
  return { ...project, layers, ...(symbols ? { symbols } : {}) };
}

/** A project sampled at a frame before, and the one layer in which the projects sampled after it may differ. */
export interface SampledStageBasis {
  project: Project;
  frame: number;
  sample: SampledStageSample;
  layerId: string;
}

/**
 * Whether the project is the basis's project with at most the basis layer
 * replaced: both immutable, every other field and layer the very same record,
 * and no opacity bindings (they tie layers together).
 */
function differsInLayerOnly(basis: SampledStageBasis, project: Project, frame: number): boolean {
  const before = basis.project;
  if (basis.frame !== frame || !isRegisteredSnapshot(before) || !isRegisteredSnapshot(project) || (project.opacityBindings?.length ?? 0) > 0) return false;
  const fields = Object.keys(project);
  const earlier = Object.keys(before);
  if (fields.length !== earlier.length || fields.some((field, index) => field !== earlier[index] || (field !== 'layers' && project[field as keyof Project] !== before[field as keyof Project]))) return false;
  if (project.layers.length !== before.layers.length || project.layers.filter((layer) => layer.id === basis.layerId).length !== 1) return false;
  return project.layers.every((layer, index) => layer.id === before.layers[index].id && (layer.id === basis.layerId || layer === before.layers[index]));
}

/**
 * The scene and pickable items of the basis with the basis layer's own sampled
 * again on a project holding just that layer: sampling a layer reads that layer
 * and the document's other fields, never the other layers.
 */
function resampledScene(basis: SampledStageBasis, project: Project, frame: number): Pick<SampledStageSample, 'scene' | 'choices'> {
  const alone: Project = { ...project, layers: project.layers.filter((layer) => layer.id === basis.layerId) };
  const capture = captureSampledRoots(() => ({ project: alone, revision: 0 }), frame);
  try {
    const own = capture.scene;
    const scene = project.layers.flatMap((layer) => (layer.id === basis.layerId ? own : basis.sample.scene.filter((item) => item.layerId === layer.id)));
    const choices = scene.flatMap((item) => (item.layerId === basis.layerId ? capture.choices : basis.sample.choices.filter((choice) => choice.layerId === item.layerId)));
    return { scene, choices };
  } finally {
    capture.dispose();
  }
}

/**
 * The scene, the pickable items and the drawable artwork of the frame; groups on picks complete outer groups.
 * With a basis that the project differs from in the basis layer only (roots), the other layers' scene is the basis's.
 */
export function prepareSampledStage(project: Project, frame: number, groups: boolean, children: RememberedChildren = { wanted: false }, basis?: SampledStageBasis): SampledStageSample {
  if (children.wanted && children.symbols === undefined) throw new Error(CHILDREN_NOT_READY);
  const symbols = children.wanted ? children.symbols : undefined;
  if (basis !== undefined && !groups && differsInLayerOnly(basis, project, frame)) {
    const { scene, choices } = resampledScene(basis, project, frame);
    return { scene, choices, rendered: frameArtwork(sceneProject(project, scene, symbols), frame) };
  }
  const capture = groups ? captureSampledGroups(() => ({ project, revision: 0, frame })) : captureSampledRoots(() => ({ project, revision: 0 }), frame);
  try {
    const scene = capture.scene;
    const rendered = frameArtwork(sceneProject(project, scene, symbols), frame);
    return { scene, choices: capture.choices, rendered };
  } finally {
    capture.dispose();
  }
}

export interface SampledStageInputs {
  on: boolean;
  /** The project's JSON text. */
  text: string;
  frame: number;
  groups: boolean;
  nested: boolean;
  preparation: RememberedChildPreparation | null;
}

const empty = (stamp: string, pending: boolean, error: string): SampledStagePresentation => ({ stamp, scene: [], choices: [], rendered: [], pending, error });

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** What the stage shows: nothing while off, an empty pending or failed presentation while symbols are prepared, else the frame. */
export function presentSampledStage({ on, text, frame, groups, nested, preparation }: SampledStageInputs): SampledStagePresentation | null {
  if (!on) return null;
  const stamp = sampledStageStamp(text, frame, groups, nested);
  const prepared = nested && preparation?.stamp === stamp ? preparation : null;
  if (nested && (prepared === null || prepared.pending || prepared.error !== undefined || prepared.symbols === undefined)) {
    return empty(stamp, prepared === null || prepared.pending, prepared?.error ?? '');
  }
  try {
    return { stamp, ...prepareSampledStage(JSON.parse(text) as Project, frame, groups, { wanted: nested, symbols: prepared?.symbols }), pending: false, error: '' };
  } catch (error) {
    return empty(stamp, false, messageOf(error));
  }
}

/** Resolves a choice of the stage artwork list over a copy of the project text. */
export function resolveSampledStagePick(text: string, frame: number, groups: boolean, stamp: string, layerId: string, shapeId: string): SampledStagePick {
  const project = JSON.parse(text) as Project;
  if (groups) {
    const capture = captureSampledGroups(() => ({ project, revision: 0, frame }));
    try {
      const group = capture.resolveGroup(layerId, shapeId);
      return { stamp, layerId, shapeId, groupId: group.groupId, shapeIds: group.shapeIds };
    } finally {
      capture.dispose();
    }
  }
  const capture = captureSampledRoots(() => ({ project, revision: 0 }), frame);
  try {
    capture.resolve(layerId, shapeId);
    return { stamp, layerId, shapeId };
  } finally {
    capture.dispose();
  }
}

/** A pick belongs to the presentation of its stamp and is usable only while that presentation is ready. */
export function usableSampledPick(pick: SampledStagePick | null, presentation: SampledStagePresentation | null): SampledStagePick | null {
  if (!pick || !presentation || pick.stamp !== presentation.stamp || presentation.pending || presentation.error !== '') return null;
  return pick;
}

/**
 * Evaluates the remembered motion inside the symbols that the sampled scene
 * uses: a one-frame project holding the scene's keys at frame 0 goes through
 * the remembered child capture; `check` runs between its steps.
 */
export async function prepareRememberedChildSymbols(text: string, frame: number, groups: boolean, signal: AbortSignal, check: () => void): Promise<SymbolDefinition[]> {
  const project = JSON.parse(text) as Project;
  const capture = groups ? captureSampledGroups(() => ({ project, revision: 0, frame })) : captureSampledRoots(() => ({ project, revision: 0 }), frame);
  let scene: SampledSceneItem[];
  try {
    scene = capture.scene;
  } finally {
    capture.dispose();
  }
  const keys = new Map(scene.map((item) => [item.layerId, item.key.shapes]));
  const still: Project = {
    ...project,
    duration: 1,
    layers: project.layers
      .filter((layer) => keys.has(layer.id))
      .map((layer) => {
        const { motionSpans: _remembered, liveMotionSpans: _live, ...rest } = layer;
        return { ...rest, keys: [{ frame: 0, shapes: keys.get(layer.id)! }] };
      }),
  };
  const captured = await captureRememberedChildren(still, { signal, validate: check });
  check();
  return captured.symbols ?? [];
}

/** What the stage reads for a selection context; `blocked` holds whenever a selection may not start now. */
export interface SampledContextReading {
  project: Project;
  /** The project's JSON text as the editor keeps it. */
  signature: string;
  frame: number;
  revision: number;
  policy: number;
  groups: boolean;
  pick: SampledStagePick | null;
  children: boolean;
  prepared: RememberedChildPreparation | null;
  stamp: string;
  blocked: boolean;
}

const CONTEXT_FIELDS = ['project', 'signature', 'frame', 'revision', 'policy', 'groups', 'pick', 'children', 'prepared', 'stamp'] as const;

/** The context of a multi-unit selection at the stage's frame, or null while something blocks it. */
export function openSampledSelectionContext(read: () => SampledContextReading): SampledSelectionContext | null {
  const first = read();
  if (first.blocked) return null;
  const children = { wanted: first.children, symbols: first.prepared?.symbols };
  return {
    frame: first.frame,
    revision: first.revision,
    stamp: `${first.stamp}:${first.policy}`,
    snapshot: () => structuredClone(first.project),
    sample: (project, frame) => prepareSampledStage(project, frame, false, children),
    validate() {
      const now = read();
      if (now.blocked || CONTEXT_FIELDS.some((field) => now[field] !== first[field])) throw new Error(CONTEXT_CHANGED);
      if (JSON.stringify(now.project) !== first.signature) throw new Error(CONTEXT_SOURCE_CHANGED);
    },
  };
}
