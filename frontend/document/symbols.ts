// Symbol definitions: their layer list, their own record rules and the
// nested-expansion budgets over the whole library.
import { validateOpenMotionTween } from './motionRecords';
import { isPlainArray, isPlainRecord } from '../base/plainData';
import { assertProject } from '../base/projectErrors';
import { isColour, isIntegerIn, isModelNumber, type Layer, type Shape, type SymbolDefinition } from './records';

export const BASE_LAYER_ID = '@base';

/** The symbol's layers: the base layer "@base" first, then the timeline's further layers. */
export function symbolLayers(symbol: SymbolDefinition): Layer[] {
  const base = symbol.baseLayer;
  const timeline = symbol.timeline;
  const firstKey: Layer['keys'][number] = { frame: 0, shapes: symbol.shapes };
  if (symbol.openMotionTween) firstKey.openMotionTween = symbol.openMotionTween;
  const layer: Layer = {
    id: BASE_LAYER_ID,
    name: base?.name ?? 'Artwork',
    visible: base?.visible ?? true,
    locked: base?.locked ?? false,
    keys: [firstKey, ...(timeline?.keys ?? [])],
  };
  if (base?.outline !== undefined) layer.outline = base.outline;
  if (base?.outlineColor !== undefined) layer.outlineColor = base.outlineColor;
  if (timeline?.motionSpans !== undefined) layer.motionSpans = timeline.motionSpans;
  return [layer, ...(timeline?.layers ?? [])];
}

/** The shape list of every key of every layer of the symbol. */
export function symbolShapeLists(symbol: SymbolDefinition): Shape[][] {
  return symbolLayers(symbol).flatMap((layer) => layer.keys.map((key) => key.shapes));
}

export function symbolDuration(symbol: SymbolDefinition): number {
  return symbol.timeline?.duration ?? 1;
}

/** The library with `definition` in place of the symbol of its id, or added at the end when the library lacks it. */
export function libraryWithSymbol(library: readonly SymbolDefinition[], definition: SymbolDefinition): SymbolDefinition[] {
  return library.some((symbol) => symbol.id === definition.id)
    ? library.map((symbol) => (symbol.id === definition.id ? definition : symbol))
    : [...library, definition];
}

export function requireSymbolArtwork(layers: readonly Layer[]): void {
  if (!layers.some((layer) => layer.keys.some((key) => key.shapes.length > 0))) {
    throw new Error('Keep artwork on at least one frame of the symbol.');
  }
}

function isName(value: unknown, max: number): value is string {
  return typeof value === 'string' && value.length >= 1 && value.length <= max && value.trim() !== '';
}

const baseLayerKeys = new Set(['name', 'visible', 'locked', 'outline', 'outlineColor']);
const buttonStateKeys = ['up', 'over', 'down', 'hit'];

/** The symbol's own fields (not its layers' artwork, which the body check covers). */
export function validateSymbolRecord(value: unknown, schemaVersion: number): void {
  assertProject(isPlainRecord(value), 'symbol identity');
  const symbol = value as Record<string, unknown>;
  const timeline = symbol.timeline;
  const timelineRecord = isPlainRecord(timeline) ? timeline : undefined;
  assertProject(!('restrictedArc' in symbol) && !(timelineRecord && 'restrictedArc' in timelineRecord), 'restricted arc timing belongs to root group bindings');
  const playback = symbol.defaultPlayback;
  assertProject(playback === undefined || playback === 'loop' || playback === 'movie', 'symbol default playback');
  assertProject(!(playback === 'movie' && symbol.buttonStates !== undefined), 'button insertion cannot use movie playback');
  assertProject(isName(symbol.name, 200), 'symbol name');
  assertProject(
    isModelNumber(symbol.width) && symbol.width >= 0 && isModelNumber(symbol.height) && symbol.height >= 0,
    'symbol bounds',
  );
  assertProject(
    !('opacityBindings' in symbol) && !(timelineRecord && 'opacityBindings' in timelineRecord),
    'opacity bindings belong to the root document',
  );
  validateOpenMotionTween(symbol);
  if (symbol.baseLayer !== undefined) {
    const base = symbol.baseLayer;
    assertProject(
      isPlainRecord(base) &&
        Object.keys(base).every((key) => baseLayerKeys.has(key)) &&
        typeof base.name === 'string' &&
        base.name.length <= 80 &&
        isName(base.name, 80) &&
        typeof base.visible === 'boolean' &&
        typeof base.locked === 'boolean' &&
        (base.outline === undefined || typeof base.outline === 'boolean') &&
        (base.outlineColor === undefined || isColour(base.outlineColor)),
      'symbol base layer',
    );
  }
  if (symbol.multiFramePivot !== undefined) {
    const pivot = symbol.multiFramePivot;
    assertProject(isPlainRecord(pivot) && isModelNumber(pivot.x) && isModelNumber(pivot.y), 'multi-frame pivot');
  }
  assertProject(isPlainArray(symbol.shapes), 'symbol artwork');
  let duration = 1;
  if (timeline !== undefined) {
    assertProject(timelineRecord !== undefined, 'symbol timeline');
    const record = timelineRecord as Record<string, unknown>;
    assertProject(isIntegerIn(record.duration, 1, 10_000), 'symbol duration');
    duration = record.duration as number;
    const keys = record.keys;
    assertProject(
      isPlainArray(keys) &&
        keys.length <= 10_000 &&
        keys.every((key) => isPlainRecord(key) && typeof key.frame === 'number' && key.frame > 0 && isPlainArray(key.shapes)),
      'symbol timeline keys',
    );
    if (record.layers !== undefined) {
      const layers = record.layers;
      assertProject(isPlainArray(layers) && layers.length <= 127, 'symbol layers');
      for (const layer of layers) {
        assertProject(
          isPlainRecord(layer) &&
            typeof layer.id === 'string' &&
            layer.id !== '' &&
            layer.id !== BASE_LAYER_ID &&
            isName(layer.name, 80) &&
            layer.folderId === undefined,
          'symbol layer',
        );
        const mode = layer.drawingMode;
        assertProject(mode === undefined || mode === 'merge' || mode === 'object', 'symbol layer drawing mode');
      }
    }
  }
  if (symbol.buttonStates !== undefined) {
    const states = symbol.buttonStates;
    assertProject(
      isPlainRecord(states) && Object.keys(states).length === 4 && buttonStateKeys.every((key) => key in states),
      'button state mapping',
    );
    assertProject(
      buttonStateKeys.every((key) => isIntegerIn((states as Record<string, unknown>)[key], 0, duration - 1)),
      'button state frame',
    );
  }
  const layersWithLive = [symbol, timelineRecord, ...((timelineRecord?.layers as unknown[]) ?? [])];
  assertProject(
    layersWithLive.every((owner) => !(isPlainRecord(owner) && 'liveMotionSpans' in owner)),
    'live motion is root-only',
  );
  assertProject(!('frameLabels' in symbol), 'symbol frame labels belong to its timeline');
  assertProject(!('frameComments' in symbol), 'symbol frame comments belong to its timeline');
  assertProject(
    !(timelineRecord && timelineRecord.layerMasks !== undefined && schemaVersion < 60),
    'symbol timeline masks require schema 60',
  );
}

export interface SymbolExpansion {
  /** Nesting depth: 1 plus the deepest nested symbol's depth. */
  depth: number;
  /** Deepest group count along any nesting path. */
  groupDepth: number;
  /** Expanded shape count: per layer the largest key expansion, summed. */
  count: number;
}

const SHAPE_BUDGET = 100_000;

/** Nested expansion over all symbols, memoised per symbol id. */
export function expandSymbolBudgets(symbols: readonly SymbolDefinition[]): Map<string, SymbolExpansion> {
  const byId = new Map(symbols.map((symbol) => [symbol.id, symbol]));
  const done = new Map<string, SymbolExpansion>();
  const inProgress = new Set<string>();
  const visit = (symbol: SymbolDefinition): SymbolExpansion => {
    const known = done.get(symbol.id);
    if (known) return known;
    assertProject(!inProgress.has(symbol.id), 'nested symbol cycle');
    inProgress.add(symbol.id);
    let depth = 1;
    let groupDepth = 0;
    let total = 0;
    for (const layer of symbolLayers(symbol)) {
      let largest = 0;
      for (const key of layer.keys) {
        let count = 0;
        for (const shape of key.shapes) {
          const groups = shape.groups?.length ?? 0;
          const nested = shape.kind === 'symbol' && shape.symbolId !== undefined ? byId.get(shape.symbolId) : undefined;
          if (nested) {
            const inner = visit(nested);
            count += inner.count;
            depth = Math.max(depth, 1 + inner.depth);
            groupDepth = Math.max(groupDepth, groups + inner.groupDepth);
          } else {
            count += 1;
            groupDepth = Math.max(groupDepth, groups);
          }
          assertProject(count <= SHAPE_BUDGET && depth <= 8 && groupDepth <= 32, 'nested symbol expansion budget');
        }
        largest = Math.max(largest, count);
      }
      total += largest;
      assertProject(total <= SHAPE_BUDGET, 'nested symbol expansion budget');
    }
    inProgress.delete(symbol.id);
    const result = { depth, groupDepth, count: total };
    done.set(symbol.id, result);
    return result;
  };
  symbols.forEach(visit);
  return done;
}
