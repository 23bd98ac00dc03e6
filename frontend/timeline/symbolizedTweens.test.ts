import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { TweenSettings } from '../document/motionRecords';
import type { Layer, Project, Shape, SymbolDefinition } from '../document/records';
import { convertTimelineTween } from '../motion/timelineTweens';
import { convertSelectionToSymbol } from '../symbols/symbolModel';
import { convertFramesToTween } from './tweenCommands';

/** Layer "track" with the given artwork at frames 0 and 24 (no key at 24 when `last` is missing) on a 48-frame timeline. */
function documentWith(first: Shape[], last?: Shape[], symbols: SymbolDefinition[] = []): Project {
  const document = minimalProject();
  document.layers[1] = { id: 'track', name: 'Track', visible: true, locked: false, keys: [{ frame: 0, shapes: first }] };
  if (last) document.layers[1].keys.push({ frame: 24, shapes: last });
  if (symbols.length > 0) document.symbols = symbols;
  return document;
}

const track = (document: Project): Layer => document.layers.find((layer) => layer.id === 'track')!;
const key = (document: Project, frame: number) => track(document).keys.find((entry) => entry.frame === frame)!;
const motion = (start: number, end: number): TweenSettings => ({ start, end, kind: 'motion', affine: true, createEndpoints: false, ease: 'linear', symbolize: true });
const symbolize = (document: Project, start = 0, end = 24) => convertTimelineTween(document, 'track', motion(start, end), undefined, undefined, convertSelectionToSymbol);
const pair = (dx: number, dy: number, extra: Partial<Shape> = {}) => [
  rectangle('a', { x: 10 + dx, y: 10 + dy, ...extra }),
  rectangle('b', { x: 40 + dx, y: 10 + dy, fill: '#ff0000', ...extra }),
];
const named = (name: string): SymbolDefinition => ({ id: name.replace(' ', '-'), name, width: 10, height: 10, shapes: [rectangle(`${name}-art`)] });

describe('a symbolizing motion tween', () => {
  it('files the start artwork as a symbol and tweens one instance moved like the artwork', () => {
    const source = documentWith(pair(0, 0), pair(100, 20));
    const before = cloneJson(source);
    const result = symbolize(source);
    expect(source).toEqual(before);
    const [symbol] = result.symbols!;
    const [start] = key(result, 0).shapes;
    const [end] = key(result, 24).shapes;
    expect([symbol.name, symbol.shapes.map((shape) => [shape.id, shape.x, shape.y]), track(result).drawingMode]).toEqual([
      'Tween 1',
      [['a', 0, 0], ['b', 30, 0]],
      'object',
    ]);
    expect([key(result, 0).shapes.length, key(result, 24).shapes.length, end.id, end.symbolId]).toEqual([1, 1, start.id, symbol.id]);
    expect([start.x, start.y, end.x, end.y, end.rotation, end.transform]).toEqual([10, 10, 110, 30, 0, undefined]);
    const [span] = track(result).liveMotionSpans!;
    expect([span.start, span.end, span.symbolContinuity, span.options?.paint]).toEqual([0, 24, 'graphics', true]);
  });

  it('places the end instance with the rotation and remaining scale of the common map', () => {
    // The end artwork is the start artwork turned a quarter turn about the origin and stretched twice along its own x.
    const turned = (shape: Shape): Shape => ({ ...shape, x: -shape.y, y: shape.x, rotation: 90, transform: [2, 0, 0, 1] });
    const result = symbolize(documentWith([rectangle('a', { x: 10, y: 10 })], [turned(rectangle('a', { x: 10, y: 10 }))]));
    const [end] = key(result, 24).shapes;
    expect([end.x, end.y, end.rotation]).toEqual([-10, 10, 90]);
    expect(end.transform!.map((value) => Math.round(value * 1e9) / 1e9)).toEqual([2, 0, 0, 1]);
  });

  it('names the symbol with the smallest unused "Tween n"', () => {
    const result = symbolize(documentWith(pair(0, 0), pair(5, 0), [named('Tween 1'), named('Tween 3')]));
    expect(result.symbols!.map((symbol) => symbol.name)).toEqual(['Tween 1', 'Tween 3', 'Tween 2']);
  });

  it('leaves endpoints that already hold one instance each as they are', () => {
    const symbol = named('Star');
    const instance = (x: number): Shape => ({ ...rectangle('star', { x }), kind: 'symbol', symbolId: symbol.id, fill: '#ffffff' });
    const result = symbolize(documentWith([instance(0)], [instance(50)], [symbol]));
    expect([result.symbols!.length, key(result, 0).shapes[0].symbolId, track(result).liveMotionSpans!.length]).toEqual([1, symbol.id, 1]);
  });

  it('turns the artwork of an open motion tween into one instance carrying the open tween', () => {
    const result = symbolize(documentWith(pair(0, 0)), 0, 0);
    const [only] = key(result, 0).shapes;
    expect([key(result, 0).shapes.length, only.symbolId, key(result, 0).openMotionTween, result.symbols![0].name]).toEqual([
      1,
      result.symbols![0].id,
      { affine: true, ease: 'linear' },
      'Tween 1',
    ]);
  });

  it.each([
    ['changed geometry at the end', pair(0, 0), pair(5, 0, { width: 20 }), 'Motion tween endpoints must contain the same artwork. Use a shape tween for changing vector geometry or paint.'],
    ['a different number of items', pair(0, 0), pair(5, 0).slice(0, 1), 'Motion tween endpoints must contain the same artwork. Use a shape tween for changing vector geometry or paint.'],
    ['items moving apart', pair(0, 0), [rectangle('a', { x: 10, y: 10 }), rectangle('b', { x: 90, y: 10, fill: '#ff0000' })], 'Move the frame artwork together, or put independently moving objects on separate tween layers.'],
  ] as const)('refuses %s and leaves the document as it was', (_name, first, last, message) => {
    const source = documentWith(cloneJson(first as Shape[]), cloneJson(last as Shape[]));
    const before = cloneJson(source);
    expect(() => symbolize(source)).toThrow(message);
    expect(source).toEqual(before);
  });

  it('refuses artwork mixing a symbol with other items', () => {
    const symbol = named('Star');
    const mixed = (x: number): Shape[] => [{ ...rectangle('star', { x }), kind: 'symbol', symbolId: symbol.id, fill: '#ffffff' }, rectangle('a', { x })];
    expect(() => symbolize(documentWith(mixed(0), mixed(50), [symbol]))).toThrow(
      'Use one existing symbol per motion tween, or separate mixed symbol artwork onto its own layer.',
    );
  });
});

describe('"Convert to motion tween" on plain shapes', () => {
  it('tweens one symbol instance made of the frame artwork, and then is already a motion tween', () => {
    const none = () => undefined;
    const result = convertFramesToTween(documentWith(pair(0, 0), pair(60, 0)), 'track', 3, 'motion', undefined, none, undefined, convertSelectionToSymbol);
    const [symbol] = result.symbols!;
    expect([key(result, 0).shapes.map((shape) => shape.symbolId), key(result, 24).shapes.map((shape) => shape.symbolId)]).toEqual([[symbol.id], [symbol.id]]);
    expect(symbol.shapes.map((shape) => shape.id)).toEqual(['a', 'b']);
    expect((track(result).liveMotionSpans ?? []).map((span) => [span.start, span.end])).toEqual([[0, 24]]);
    expect(convertFramesToTween(result, 'track', 3, 'motion', undefined, none, undefined, convertSelectionToSymbol)).toBe(result);
  });
});
