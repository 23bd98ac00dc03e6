// Remembered capture: read-only copies of a document in which every
// remembered span shows exactly what its recipe generates now, for the
// remembered Test Movie, the remembered previews and the bake of remembered
// timelines into editable keys. Every step checks cancellation and the
// caller's validator; long captures yield to the event loop every 16 frames.
import { adoptFrozenSnapshot, cloneJson, contentStamp, freezeSnapshot, isOwnDataField, isPlainRecord } from '../base/plainData';
import type { RememberedMotionSpan } from '../document/motionRecords';
import { keyAtFrame } from '../document/project';
import type { Layer, LayerKey, Project, Shape, SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { createRememberedSampler, type RememberedSampler } from './rememberedMotion';

/** The shapes every symbol definition may hold together. */
export const SYMBOL_ARTWORK_BUDGET = 100_000;
const YIELD_EVERY = 16;

/** A timeline on which remembered motion is sampled: the root's or a symbol's layers. */
export interface TimelineSource {
  layers: Layer[];
  duration: number;
  symbols?: SymbolDefinition[];
}

export interface TimelineReading {
  project: TimelineSource;
  revision: number;
}

export interface TimelineEntry {
  layerId: string;
  key: LayerKey;
  sampled: boolean;
}

export interface RememberedTimelineSampler {
  sample(frame: number): TimelineEntry[];
  invalidate(): void;
  dispose(): void;
}

export interface CaptureOptions {
  signal?: AbortSignal;
  validate?: () => void;
  progress?: (done: number, total: number) => void;
}

function isRevision(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;
}

/**
 * A source reader's answer as a frozen project snapshot with its revision and content stamp.
 * Throws `invalidSource` when the answer lacks a plain project data field and `invalidRevision`
 * when it lacks a nonnegative safe integer revision data field.
 */
export function revisionSnapshot<P = Project>(
  answer: unknown,
  invalidSource: string,
  invalidRevision: string = invalidSource,
): { project: P; revision: number; stamp: string } {
  if (!isPlainRecord(answer) || !isOwnDataField(answer, 'project') || !isPlainRecord(answer.project)) throw new Error(invalidSource);
  if (!isOwnDataField(answer, 'revision') || !isRevision(answer.revision)) throw new Error(invalidRevision);
  const project = answer.project as unknown as P;
  adoptFrozenSnapshot(project);
  return { project, revision: answer.revision, stamp: contentStamp(project) };
}

/** The timeline as a project the remembered sampler accepts, with the sampled layer visible and unlocked. */
function samplingProject(source: TimelineSource, layer: Layer): Project {
  return {
    ...(source as unknown as Project),
    duration: source.duration,
    layers: source.layers.map((candidate) => (candidate === layer ? { ...layer, visible: true, locked: false } : candidate)),
  };
}

/** The remembered spans of a layer sorted by start, each with an identity and a valid range of its own. */
function orderedSpans(layer: Layer, duration: number): RememberedMotionSpan[] {
  const spans = [...(layer.motionSpans ?? [])].sort((a, b) => a.start - b.start);
  const ids = new Set<string>();
  let previousEnd = -1;
  for (const span of spans) {
    const valid =
      typeof span.id === 'string' &&
      span.id !== '' &&
      !ids.has(span.id) &&
      Number.isSafeInteger(span.start) &&
      Number.isSafeInteger(span.end) &&
      span.start >= 0 &&
      span.end - span.start >= 2 &&
      span.end < duration &&
      span.start >= previousEnd;
    if (!valid) throw new Error('Ambiguous or invalid remembered timeline ranges.');
    ids.add(span.id);
    previousEnd = span.end;
  }
  return spans;
}

/**
 * Samples the remembered motion of a timeline frame by frame: strictly inside
 * a remembered span a layer shows what the recipe generates, elsewhere its
 * key in force. Samplers are kept per layer and span.
 */
export function createRememberedTimelineSampler(reader: () => TimelineReading): RememberedTimelineSampler {
  if (typeof reader !== 'function') throw new Error('Choose a timeline source reader.');
  const samplers = new Map<string, { span: RememberedMotionSpan; source: TimelineSource; sampler: RememberedSampler }>();
  let disposed = false;
  let sampling = false;
  const watched = invalidatableReader(reader, 'Timeline source was invalidated while being read.');

  const dropAll = () => {
    for (const entry of samplers.values()) entry.sampler.dispose();
    samplers.clear();
  };

  const read = (): { project: TimelineSource; revision: number; stamp: string } =>
    revisionSnapshot<TimelineSource>(watched.read(), 'Invalid timeline source.', 'Invalid timeline source revision.');

  return {
    sample(frame: number): TimelineEntry[] {
      if (sampling) {
        watched.invalidate();
        dropAll();
        throw new Error('Timeline sampling cannot reenter.');
      }
      if (disposed) throw new Error('Timeline sampler is disposed.');
      sampling = true;
      try {
        const before = read();
        const source = before.project;
        if (!Number.isSafeInteger(frame) || frame < 0 || frame >= source.duration) throw new Error('Invalid timeline sample frame.');
        const ids = new Set<string>();
        const entries: TimelineEntry[] = [];
        const used = new Set<string>();
        for (const layer of source.layers) {
          if (!layer.visible) continue;
          if (ids.has(layer.id)) throw new Error('Duplicate timeline track identity.');
          ids.add(layer.id);
          const span = orderedSpans(layer, source.duration).find((candidate) => candidate.start < frame && frame < candidate.end);
          if (!span) {
            entries.push({ layerId: layer.id, key: keyAtFrame(layer, frame), sampled: false });
            continue;
          }
          let entry = samplers.get(layer.id);
          if (!entry || entry.span !== span || entry.source !== source) {
            entry?.sampler.dispose();
            samplers.delete(layer.id);
            const sampler = createRememberedSampler(samplingProject(source, layer), [layer.id], span.start, span.end);
            entry = { span, source, sampler };
            samplers.set(layer.id, entry);
          }
          used.add(layer.id);
          entries.push({ layerId: layer.id, key: { frame, shapes: entry.sampler.sample(frame)[0] }, sampled: true });
        }
        const after = read();
        if (after.project !== before.project || after.revision !== before.revision || after.stamp !== before.stamp) {
          throw new Error('Timeline source changed during sampling.');
        }
        for (const [id, entry] of samplers) {
          if (used.has(id)) continue;
          entry.sampler.dispose();
          samplers.delete(id);
        }
        return entries;
      } catch (error) {
        dropAll();
        throw error;
      } finally {
        sampling = false;
      }
    },
    invalidate(): void {
      watched.invalidate();
      dropAll();
    },
    dispose(): void {
      disposed = true;
      dropAll();
    },
  };
}

/**
 * A source reader that notices an invalidation made while it reads: `read` answers what the reader answered, or throws
 * `message` when `invalidate` was called during that read. An invalidation between reads changes nothing.
 */
export function invalidatableReader(reader: () => unknown, message: string): { read(): unknown; invalidate(): void } {
  let reading = false;
  let invalidated = false;
  return {
    read() {
      reading = true;
      invalidated = false;
      let answer: unknown;
      try {
        answer = reader();
      } finally {
        reading = false;
      }
      if (invalidated) throw new Error(message);
      return answer;
    },
    invalidate() {
      if (reading) invalidated = true;
    },
  };
}

/** Throws when the capture was cancelled or its validator refuses. */
export function checkStep(options: CaptureOptions): void {
  options.signal?.throwIfAborted();
  options.validate?.();
}

export const yieldToEventLoop = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * The layers of the timeline with every frame strictly inside a visible
 * layer's remembered span written from its recipe into the stored key.
 */
export async function captureRememberedTimeline(source: TimelineSource, options: CaptureOptions = {}): Promise<Layer[]> {
  const duration = source.duration;
  if (!Number.isSafeInteger(duration) || duration < 1) throw new Error('Invalid timeline capture duration.');
  checkStep(options);
  const frozen = freezeSnapshot(cloneJson(source));
  const layers = cloneJson(frozen.layers);
  const sampler = createRememberedTimelineSampler(() => ({ project: frozen, revision: 0 }));
  try {
    for (let frame = 0; frame < duration; frame += 1) {
      checkStep(options);
      for (const entry of sampler.sample(frame)) {
        if (!entry.sampled) continue;
        const key = layers.find((layer) => layer.id === entry.layerId)?.keys.find((candidate) => candidate.frame === frame);
        if (!key) throw new Error('Generated timeline capture key is missing.');
        key.shapes = cloneJson(entry.key.shapes);
      }
      options.progress?.(frame + 1, duration);
      if ((frame + 1) % YIELD_EVERY === 0) await yieldToEventLoop();
    }
  } finally {
    sampler.dispose();
  }
  return layers;
}

type Variant = 'animation' | 'children' | 'bake';

function shapeCount(symbols: readonly SymbolDefinition[]): number {
  let count = 0;
  for (const symbol of symbols) for (const layer of symbolLayers(symbol)) for (const key of layer.keys) count += key.shapes.length;
  return count;
}

function checkBudget(symbols: readonly SymbolDefinition[]): void {
  if (shapeCount(symbols) > SYMBOL_ARTWORK_BUDGET) throw new Error('Motion capture exceeds the existing project symbol artwork budget.');
}

/** Symbol ids that the shapes name, groups and nested instances included. */
function instanceIds(shapes: readonly Shape[], into: string[]): void {
  for (const shape of shapes) if (shape.kind === 'symbol' && typeof shape.symbolId === 'string') into.push(shape.symbolId);
}

/** Symbols reachable from the visible root layers through visible symbol layers, breadth first. */
function reachableSymbols(project: Project, byId: ReadonlyMap<string, SymbolDefinition>): SymbolDefinition[] {
  const queue: string[] = [];
  for (const layer of project.layers) if (layer.visible) for (const key of layer.keys) instanceIds(key.shapes, queue);
  const reached: SymbolDefinition[] = [];
  const seen = new Set<string>();
  while (queue.length > 0) {
    const id = queue.shift() as string;
    if (seen.has(id)) continue;
    seen.add(id);
    const symbol = byId.get(id);
    if (!symbol) throw new Error('Referenced symbol definition is missing.');
    reached.push(symbol);
    for (const layer of symbolLayers(symbol)) if (layer.visible) for (const key of layer.keys) instanceIds(key.shapes, queue);
  }
  return reached;
}

const hasVisibleRemembered = (layers: readonly Layer[]) => layers.some((layer) => layer.visible && (layer.motionSpans?.length ?? 0) > 0);

function withoutVisibleSpans(layers: Layer[]): Layer[] {
  return layers.map((layer) => {
    if (!layer.visible || layer.motionSpans === undefined) return layer;
    const { motionSpans: _spans, ...rest } = layer;
    return rest;
  });
}

/** Writes captured symbol layers (base layer first) back into a copy of its definition. */
function symbolFrom(symbol: SymbolDefinition, layers: Layer[], bake: boolean): SymbolDefinition {
  const [base, ...others] = layers;
  const copy = cloneJson(symbol);
  copy.shapes = base.keys[0].shapes;
  if (copy.timeline) {
    copy.timeline.keys = base.keys.slice(1);
    if (symbol.timeline?.layers !== undefined) copy.timeline.layers = others;
    if (bake && base.visible) delete copy.timeline.motionSpans;
  }
  return copy;
}

async function captureVariant(project: Project, options: CaptureOptions, variant: Variant): Promise<Project> {
  checkStep(options);
  const sourceStamp = variant === 'children' ? contentStamp(project) : '';
  const proveSource = () => {
    if (variant === 'children' && contentStamp(project) !== sourceStamp) throw new Error('Child capture source changed.');
  };
  const symbols = project.symbols ?? [];
  const byId = new Map<string, SymbolDefinition>();
  for (const symbol of symbols) {
    if (byId.has(symbol.id)) throw new Error('Duplicate symbol definition identity.');
    byId.set(symbol.id, symbol);
  }
  checkBudget(symbols);
  checkStep(options);
  proveSource();
  const reached = reachableSymbols(project, byId);
  if (variant === 'bake') {
    const locked = (layers: readonly Layer[]) => layers.some((layer) => layer.visible && layer.locked && (layer.motionSpans?.length ?? 0) > 0);
    if (locked(project.layers) || reached.some((symbol) => locked(symbolLayers(symbol)))) throw new Error('Unlock remembered motion tracks before baking.');
  }
  checkStep(options);
  let rootLayers: Layer[];
  if (variant === 'children') {
    rootLayers = cloneJson(project.layers);
    if (contentStamp(rootLayers) !== contentStamp(project.layers)) throw new Error('Child capture root clone changed.');
  } else {
    rootLayers = await captureRememberedTimeline({ layers: project.layers, duration: project.duration, symbols }, options);
    if (variant === 'bake') rootLayers = withoutVisibleSpans(rootLayers);
  }
  const captured = new Map<string, SymbolDefinition>();
  for (const symbol of reached) {
    const layers = symbolLayers(symbol);
    if (!hasVisibleRemembered(layers)) continue;
    checkStep(options);
    proveSource();
    let done = await captureRememberedTimeline({ layers, duration: symbol.timeline?.duration ?? project.duration, symbols }, options);
    if (variant === 'bake') done = withoutVisibleSpans(done);
    captured.set(symbol.id, symbolFrom(symbol, done, variant === 'bake'));
    checkBudget(symbols.map((candidate) => captured.get(candidate.id) ?? candidate));
    await yieldToEventLoop();
  }
  checkStep(options);
  proveSource();
  const copy = cloneJson(project);
  if (variant === 'children' && contentStamp(copy) !== sourceStamp) throw new Error('Child capture source clone changed.');
  copy.layers = rootLayers;
  if (copy.symbols) copy.symbols = copy.symbols.map((symbol) => captured.get(symbol.id) ?? symbol);
  checkStep(options);
  return copy;
}

/** A copy of the document with the remembered motion of the root and every reachable symbol generated now. */
export function captureRememberedAnimation(project: Project, options: CaptureOptions = {}): Promise<Project> {
  return captureVariant(project, options, 'animation');
}

/** A copy with the remembered motion of every reachable symbol generated now and the root timeline unchanged. */
export function captureRememberedChildren(project: Project, options: CaptureOptions = {}): Promise<Project> {
  return captureVariant(project, options, 'children');
}

/** The animation capture with the remembered span records of visible layers removed. */
export function bakeRememberedAnimation(project: Project, options: CaptureOptions = {}): Promise<Project> {
  return captureVariant(project, options, 'bake');
}
