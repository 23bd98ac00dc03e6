// Dynamic texts of a presented document: a text field with a dynamic binding
// shows the value a script set for its binding, or, inside a named symbol
// instance, the value set for that instance and binding. The document's own
// content stays where no value is set.
import type { Project, Shape, SymbolDefinition } from '../document/records';

/** Values by binding, or by the JSON text of [instance name, binding]. */
export type DynamicTextValues = Readonly<Record<string, string>>;

type Values = ReadonlyMap<string, string>;

function splitValues(values: DynamicTextValues): { shared: Map<string, string>; scoped: Map<string, Map<string, string>> } {
  const shared = new Map<string, string>();
  const scoped = new Map<string, Map<string, string>>();
  for (const [key, value] of Object.entries(values)) {
    if (!key.startsWith('[')) {
      shared.set(key, value);
      continue;
    }
    const [name, binding] = JSON.parse(key) as [string, string];
    if (!scoped.has(name)) scoped.set(name, new Map());
    scoped.get(name)!.set(binding, value);
  }
  return { shared, scoped };
}

/** The text shape with its bound value; rich-text runs belong to the authored content and go with it. */
function boundText(shape: Shape, values: Values): Shape {
  const binding = shape.kind === 'text' ? shape.text?.dynamicBinding : undefined;
  const value = binding === undefined ? undefined : values.get(binding);
  if (value === undefined || !shape.text) return shape;
  const { runs: _runs, ...text } = shape.text;
  return { ...shape, text: { ...text, content: value } };
}

function mapSymbolShapes(symbol: SymbolDefinition, map: (shapes: Shape[]) => Shape[]): SymbolDefinition {
  const copy: SymbolDefinition = { ...symbol, shapes: map(symbol.shapes) };
  if (symbol.timeline) {
    copy.timeline = { ...symbol.timeline, keys: symbol.timeline.keys.map((key) => ({ ...key, shapes: map(key.shapes) })) };
    if (symbol.timeline.layers) copy.timeline.layers = symbol.timeline.layers.map((layer) => ({ ...layer, keys: layer.keys.map((key) => ({ ...key, shapes: map(key.shapes) })) }));
  }
  return copy;
}

/**
 * The document with its dynamic texts showing the values: shared values in
 * every text field of their binding, instance values in the fields inside
 * that named instance (its symbol drawn from a copy made for the instance).
 */
export function withDynamicTexts(project: Project, values: DynamicTextValues | null | undefined): Project {
  if (!values || Object.keys(values).length === 0) return project;
  const { shared, scoped } = splitValues(values);
  const definitions = new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  const added: SymbolDefinition[] = [];
  const variants = new Map<string, string>();
  let serial = 0;

  /** The symbol as shown inside the named instance: its own copy when that instance has values. */
  const variant = (symbolId: string, scope: Values): string => {
    const known = variants.get(JSON.stringify([symbolId, [...scope]]));
    if (known !== undefined) return known;
    const definition = definitions.get(symbolId);
    if (!definition) return symbolId;
    const id = `${symbolId}#text-${(serial += 1)}`;
    variants.set(JSON.stringify([symbolId, [...scope]]), id);
    added.push({ ...mapSymbolShapes(definition, (shapes) => shapes.map((shape) => inScope(shape, scope))), id });
    return id;
  };
  const inScope = (shape: Shape, scope: Values): Shape => {
    const own = new Map([...shared, ...scope]);
    if (shape.kind === 'symbol' && shape.symbolId !== undefined) return { ...shape, symbolId: variant(shape.symbolId, scope) };
    return boundText(shape, own);
  };
  const atRoot = (shape: Shape): Shape => {
    const scope = shape.kind === 'symbol' && shape.instanceName ? scoped.get(shape.instanceName) : undefined;
    if (scope && shape.symbolId !== undefined) return { ...shape, symbolId: variant(shape.symbolId, scope) };
    return boundText(shape, shared);
  };
  const layers = project.layers.map((layer) => ({ ...layer, keys: layer.keys.map((key) => ({ ...key, shapes: key.shapes.map(atRoot) })) }));
  const symbols = (project.symbols ?? []).map((symbol) => (shared.size === 0 ? symbol : mapSymbolShapes(symbol, (shapes) => shapes.map((shape) => boundText(shape, shared)))));
  return { ...project, layers, symbols: [...symbols, ...added] };
}
