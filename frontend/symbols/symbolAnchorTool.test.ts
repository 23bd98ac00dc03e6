import { describe, expect, it } from 'vitest';
import type { Matrix, Point, Shape, SymbolDefinition } from '../document/records';
import { stageVertices } from '../selection/anchorGeometry';
import { SymbolArtworkModel, type ArtworkEditorHost } from './symbolArtworkModel';
import { createSymbolAnchorTool, deletePickedAnchors, lassoAnchors } from './symbolAnchorTool';

const view = { matrix: [1, 0, 0, 1, 0, 0] as Matrix };

/** A Bezier "id" through the given points, open unless `closed`. */
function bezier(id: string, points: [number, number][], closed = false): Shape {
  return { id, kind: 'bezier', x: 0, y: 0, width: 0, height: 0, rotation: 0, strokeWidth: 1, fill: '#000000', stroke: '#000000', points: [], nodes: points.map(([x, y]) => ({ x, y })), closed };
}

const square: Shape = { id: 'sq', kind: 'rectangle', x: 100, y: 100, width: 20, height: 20, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [] };

function editor(shapes: Shape[], validate: (artwork: readonly Shape[]) => void = () => {}) {
  const definition: SymbolDefinition = { id: 'sym', name: 'Sym', width: 200, height: 200, shapes };
  const host: ArtworkEditorHost = { validate, apply: () => null, cancel: () => {} };
  const model = new SymbolArtworkModel(host, definition);
  const tool = createSymbolAnchorTool(model);
  const pointer = (point: Point, shift = false) => ({ point, screen: point, shift, alt: false, command: false });
  const drag = (path: Point[], shift = false) => {
    tool.press(pointer(path[0], shift), view);
    for (const point of path.slice(1)) tool.move(pointer(point, shift), view);
    tool.release(pointer(path[path.length - 1], shift), view);
  };
  const key = (name: string) => tool.key({ key: name, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false });
  return { model, tool, drag, key };
}

const anchorsOf = (shape: Shape) => stageVertices(shape).map((vertex) => [Math.round(vertex.anchor.x * 1e6) / 1e6, Math.round(vertex.anchor.y * 1e6) / 1e6]);
/** A lasso around the box, as a closed ring of sampled points. */
const around = (left: number, top: number, right: number, bottom: number): Point[] => [
  { x: left, y: top },
  { x: right, y: top },
  { x: right, y: bottom },
  { x: left, y: bottom },
];

describe('Edit anchors in the symbol artwork editor', () => {
  it('drags an anchor as one local step; an anchor of a rectangle turns it into a path', () => {
    const { model, drag } = editor([bezier('p', [[0, 0], [40, 0], [40, 40]]), square]);
    drag([{ x: 40, y: 0 }, { x: 45, y: 3 }, { x: 50, y: 10 }]);
    expect(anchorsOf(model.artwork.value[0])).toEqual([[0, 0], [50, 10], [40, 40]]);
    drag([{ x: 120, y: 120 }, { x: 130, y: 125 }]);
    expect(model.artwork.value[1].kind).toBe('bezier');
    expect(anchorsOf(model.artwork.value[1])).toEqual([[100, 100], [120, 100], [130, 125], [100, 120]]);
    expect(model.past.value).toHaveLength(2);
    model.history(false);
    expect(model.artwork.value[1]).toEqual(square);
  });

  it('a drag that comes back to its press changes nothing', () => {
    const { model, drag } = editor([square]);
    drag([{ x: 120, y: 120 }, { x: 130, y: 125 }, { x: 120, y: 120 }]);
    expect(model.artwork.value).toEqual([square]);
    expect(model.past.value).toHaveLength(0);
  });

  it('drags every picked anchor: a lasso picks, Shift on an anchor adds one more', () => {
    const { model, tool, drag } = editor([bezier('p', [[0, 0], [40, 0], [40, 40]]), square]);
    drag(around(-20, -20, 60, 20));
    drag([{ x: 100, y: 100 }], true);
    expect([...tool.picked()]).toEqual([['p', [0, 1]], ['sq', [0]]]);
    drag([{ x: 0, y: 0 }, { x: 0, y: 10 }]);
    expect(anchorsOf(model.artwork.value[0])).toEqual([[0, 10], [40, 10], [40, 40]]);
    expect(anchorsOf(model.artwork.value[1])).toEqual([[100, 110], [120, 100], [120, 120], [100, 120]]);
    expect(model.past.value).toHaveLength(1);
  });

  it.each([
    ['replace picks only what lies inside', 'replace', [['p', [0, 1]]]],
    ['add keeps the current picks', 'add', [['p', [0, 1, 2]], ['sq', [3]]]],
    ['subtract removes what lies inside', 'subtract', [['p', [2]], ['sq', [3]]]],
  ] as const)('a lasso in %s', (_name, mode, expected) => {
    const artwork = [bezier('p', [[0, 0], [40, 0], [40, 40]]), square];
    const current = new Map([['p', [2]], ['sq', [3]]]);
    expect([...lassoAnchors(artwork, around(-20, -20, 60, 20), current, mode)]).toEqual(expected);
  });

  it('cancels a lasso of more than 1,024 sampled points and keeps the picks', () => {
    const { model, tool, drag } = editor([bezier('p', [[0, 0], [40, 0], [40, 40]])]);
    drag(around(-20, -20, 60, 20));
    const long = Array.from({ length: 1025 }, (_, index) => ({ x: -10 + (index % 60), y: index % 2 === 0 ? -10 : 60 }));
    drag(long);
    expect(model.message.value).toBe('Anchor lasso cancelled: use at most 1,024 sampled points.');
    expect([...tool.picked()]).toEqual([['p', [0, 1]]]);
    expect(() => lassoAnchors(model.artwork.value, long, new Map(), 'replace')).toThrow('Anchor lasso cancelled: use at most 1,024 sampled points.');
  });

  it.each([
    ['an anchor of an open three-anchor path', bezier('p', [[0, 0], [40, 0], [40, 40]]), [1], [[0, 0], [40, 40]]],
    ['an anchor of a closed four-anchor ring', bezier('p', [[0, 0], [40, 0], [40, 40], [0, 40]], true), [3], [[0, 0], [40, 0], [40, 40]]],
    ['an anchor of an open two-anchor path', bezier('p', [[0, 0], [40, 0]]), [0], 'Keep at least two open-path or three closed-ring anchors.'],
    ['two anchors of a closed three-anchor ring', bezier('p', [[0, 0], [40, 0], [40, 40]], true), [0, 1], 'Keep at least two open-path or three closed-ring anchors.'],
  ])('deleting %s', (_name, shape, picked, expected) => {
    const run = () => deletePickedAnchors([shape], new Map([['p', picked]]));
    if (typeof expected === 'string') expect(run).toThrow(expected);
    else expect(anchorsOf(run()[0])).toEqual(expected);
  });

  it('Delete removes the picked anchors as one step and a refusal shows its message', () => {
    const { model, drag, key } = editor([bezier('p', [[0, 0], [40, 0], [40, 40]])]);
    drag(around(30, -20, 60, 20));
    key('Delete');
    expect(anchorsOf(model.artwork.value[0])).toEqual([[0, 0], [40, 40]]);
    drag(around(-20, -20, 10, 20));
    key('Backspace');
    expect(model.message.value).toBe('Keep at least two open-path or three closed-ring anchors.');
    expect(model.past.value).toHaveLength(1);
  });

  it('a handle of the selected path: Shift on it picks its anchor, a drag moves it as one step', () => {
    const curve: Shape = { ...bezier('p', []), nodes: [{ x: 0, y: 0, out: { x: 20, y: 0 } }, { x: 40, y: 40 }] };
    const { model, tool, drag } = editor([curve]);
    drag([{ x: 20, y: 0 }], true);
    expect([...tool.picked()]).toEqual([['p', [0]]]);
    expect(model.past.value).toHaveLength(0);
    drag([{ x: 20, y: 0 }, { x: 25, y: 10 }]);
    expect(model.artwork.value[0].nodes?.[0].out).toEqual({ x: 25, y: 10 });
    expect([...tool.picked()]).toEqual([['p', [0]]]);
    expect(model.past.value).toHaveLength(1);
  });

  it('an edit that the parent refuses restores the artwork and shows the message', () => {
    const { model, drag } = editor([bezier('p', [[0, 0], [40, 0]])], (artwork) => {
      if (artwork[0].x > 10) throw new Error('Outside the symbol.');
    });
    drag([{ x: 0, y: 0 }, { x: 30, y: 0 }]);
    expect(model.message.value).toBe('Outside the symbol.');
    expect(anchorsOf(model.artwork.value[0])).toEqual([[0, 0], [40, 0]]);
    expect(model.past.value).toHaveLength(0);
  });
});
