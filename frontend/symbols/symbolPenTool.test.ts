import { describe, expect, it } from 'vitest';
import type { Matrix, Point, Shape, SymbolDefinition } from '../document/records';
import { penAnchorsInDocument } from '../tools/penGeometry';
import { SymbolArtworkModel, type ArtworkEditorHost } from './symbolArtworkModel';
import { createPenOptions } from '../tools/penTool';
import { createSymbolPenTool, type SymbolPenSettings } from './symbolPenTool';

const view = { matrix: [2, 0, 0, 2, 0, 0] as Matrix };
const paint = () => ({ fill: '#6366f1', stroke: '#112233', lineWidth: 3 });

function rect(id: string): Shape {
  return { id, kind: 'rectangle', x: 60, y: 60, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [] };
}

/** An open Bezier "open" with anchors along y = 0 (in definition units) at the given x positions. */
function openPath(xs: number[]): Shape {
  return { id: 'open', kind: 'bezier', x: 0, y: 0, width: 0, height: 0, rotation: 0, strokeWidth: 1, fill: '#000000', stroke: '#000000', points: [], nodes: xs.map((x) => ({ x, y: 0 })), closed: false };
}

function editor(shapes: Shape[] = [rect('a')], validate: (artwork: readonly Shape[]) => void = () => {}, settings?: SymbolPenSettings) {
  const definition: SymbolDefinition = { id: 'sym', name: 'Sym', width: 100, height: 100, shapes };
  const applied: Shape[][] = [];
  const host: ArtworkEditorHost = { validate, apply: (artwork) => (applied.push(artwork), null), cancel: () => {} };
  const model = new SymbolArtworkModel(host, definition);
  const pen = createSymbolPenTool(model, paint, settings);
  const pointer = (point: Point, keys: { shift?: boolean; alt?: boolean; command?: boolean } = {}) => ({
    point,
    screen: { x: point.x * 2, y: point.y * 2 },
    shift: keys.shift ?? false,
    alt: keys.alt ?? false,
    command: keys.command ?? false,
  });
  const click = (point: Point, keys?: { shift?: boolean; alt?: boolean; command?: boolean }) => {
    pen.press(pointer(point, keys), view);
    pen.release(pointer(point, keys), view);
  };
  const drag = (from: Point, to: Point) => {
    pen.press(pointer(from), view);
    pen.move(pointer(to), view);
    pen.release(pointer(to), view);
  };
  return { model, pen, click, drag, applied };
}

const anchors = (shape: Shape | null | undefined) => (shape ? penAnchorsInDocument(shape).map((p) => [Math.round(p.x * 1e4) / 1e4, Math.round(p.y * 1e4) / 1e4]) : []);

describe('the Pen in the symbol artwork editor', () => {
  it('keeps a finished path as one local step in definition coordinates, with the current paint', () => {
    const { model, pen, click, drag } = editor();
    click({ x: 10, y: 10 });
    drag({ x: 30, y: 10 }, { x: 40, y: 20 });
    click({ x: 30, y: 40 });
    expect(model.artwork.value).toHaveLength(1);
    pen.key({ key: 'Enter', shiftKey: false, ctrlKey: false, metaKey: false, altKey: false });
    const path = model.artwork.value[1];
    expect(path).toMatchObject({ kind: 'bezier', fill: '#6366f1', stroke: '#112233', strokeWidth: 3, closed: false });
    expect(anchors(path)).toEqual([[10, 10], [30, 10], [30, 40]]);
    const pulled = path.nodes![1];
    expect([pulled.out!.x + path.x, pulled.out!.y + path.y]).toEqual([40, 20]);
    expect([pulled.in!.x + path.x, pulled.in!.y + path.y]).toEqual([20, 0]);
    expect(model.past.value).toHaveLength(1);
    expect(model.selected.value).toBe(path.id);
    expect(model.penPath.value).toBeNull();
  });

  it.each([
    ['a click on the first anchor of three closes the path', [{ x: 10, y: 10 }, { x: 50, y: 10 }, { x: 50, y: 50 }, { x: 11, y: 11 }], 'Enter', 3, true],
    ['a click on the first anchor of two adds a third there', [{ x: 10, y: 10 }, { x: 50, y: 10 }, { x: 11, y: 11 }], 'Enter', 3, false],
    ['one anchor and Enter keep nothing', [{ x: 10, y: 10 }], 'Enter', 0, false],
    ['Escape drops the path', [{ x: 10, y: 10 }, { x: 50, y: 10 }], 'Escape', 0, false],
  ])('%s', (_name, clicks, ending, count, closed) => {
    const { model, pen, click } = editor();
    for (const point of clicks) click(point);
    if (ending === 'Escape') pen.cancel();
    else pen.key({ key: ending, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false });
    expect(model.penPath.value).toBeNull();
    const added = model.artwork.value.slice(1);
    expect(added.map((shape) => shape.nodes?.length)).toEqual(count === 0 ? [] : [count]);
    if (count > 0) expect(added[0].closed).toBe(closed);
  });

  it('refuses a 4097th anchor, on the open path and on the selected path', () => {
    const many = Array.from({ length: 4096 }, (_, index) => index * 10);
    const { model, pen, click } = editor([openPath(many)]);
    model.selected.value = 'open';
    // A point on the selected path between two anchors would add one.
    click({ x: 105, y: 0 });
    expect(model.message.value).toBe('Finish this path before adding more than 4096 anchors.');
    expect(model.artwork.value[0].nodes).toHaveLength(4096);
    // Continuing from its last anchor opens it, and the next anchor is refused.
    click({ x: 40950, y: 0 });
    expect(model.penPath.value?.nodes).toHaveLength(4096);
    model.message.value = '';
    click({ x: 41000, y: 40 });
    expect(model.message.value).toBe('Finish this path before adding more than 4096 anchors.');
    expect(model.penPath.value?.nodes).toHaveLength(4096);
    pen.cancel();
    expect(model.artwork.value[0].nodes).toHaveLength(4096);
  });

  it('refuses every other edit while a path is open, and leaves the artwork and history alone', () => {
    const { model, click, applied } = editor([rect('a'), rect('b')]);
    model.add(rect('c'));
    click({ x: 10, y: 10 });
    const before = model.artwork.value;
    const refusals: [string, () => unknown, string][] = [
      ['quick add', () => model.quickAdd('rectangle', '#000000'), 'Finish or cancel the Pen path before editing other artwork.'],
      ['delete', () => model.command('delete'), 'Finish or cancel the Pen path before editing other artwork.'],
      ['undo', () => model.history(false), 'Finish or cancel the Pen path before editing other artwork.'],
      ['a nested symbol edit', () => model.moveSelected(5, 5), 'Finish or cancel the Pen path before editing other artwork.'],
      ['a hierarchy command', () => model.hierarchyCommand('group'), 'Finish pending artwork work before using hierarchy artwork commands.'],
      ['changing frames', () => model.flush(), 'Finish or cancel the current artwork edit before changing frames.'],
      ['applying', () => model.publish(), 'Finish or cancel the Pen path before editing other artwork.'],
    ];
    for (const [name, run, message] of refusals) {
      model.message.value = '';
      run();
      expect([name, model.message.value]).toEqual([name, message]);
    }
    expect(model.artwork.value).toBe(before);
    expect(model.past.value).toHaveLength(1);
    expect(applied).toEqual([]);
  });

  it('keeps a path that the parent refuses open, so that nothing drawn is lost', () => {
    let refuse = true;
    const { model, pen, click } = editor([rect('a')], (artwork) => {
      if (refuse && artwork.length > 1) throw new Error('Too many shapes.');
    });
    click({ x: 10, y: 10 });
    click({ x: 40, y: 10 });
    pen.finish();
    expect(model.message.value).toBe('Too many shapes.');
    expect(model.penPath.value?.nodes).toHaveLength(2);
    refuse = false;
    pen.finish();
    expect(model.penPath.value).toBeNull();
    expect(model.artwork.value).toHaveLength(2);
  });

  it.each([
    ['the last anchor', { x: 40, y: 0 }, [[0, 0], [20, 0], [40, 0], [40, 30]]],
    ['the first anchor, in reverse order', { x: 0, y: 0 }, [[40, 0], [20, 0], [0, 0], [40, 30]]],
  ])('continues the selected open path from %s and replaces it in place', (_name, endpoint, expected) => {
    const { model, pen, click } = editor([openPath([0, 20, 40]), rect('a')]);
    model.selected.value = 'open';
    click(endpoint);
    click({ x: 40, y: 30 });
    pen.finish();
    expect(model.artwork.value.map((shape) => shape.id)).toEqual(['open', 'a']);
    expect(anchors(model.artwork.value[0])).toEqual(expected);
    expect(model.past.value).toHaveLength(1);
  });

  it.each([
    ['removes a middle anchor of three', openPath([0, 20, 40]), { x: 20, y: 0 }, [[0, 0], [40, 0]]],
    ['adds an anchor on a segment', openPath([0, 40]), { x: 10, y: 0 }, [[0, 0], [10, 0], [40, 0]]],
  ])('with no path open, a press on the selected path %s as one step', (_name, shape, point, expected) => {
    const { model, click } = editor([shape]);
    model.selected.value = 'open';
    click(point);
    expect(model.penPath.value).toBeNull();
    expect(anchors(model.artwork.value[0])).toEqual(expected);
    expect(model.past.value).toHaveLength(1);
  });

  it.each([
    ['away from all artwork finishes the path', { x: 90, y: 90 }, null, 2],
    ['on other artwork keeps it open', { x: 65, y: 65 }, 2, 0],
    ['on the path itself keeps it open', { x: 25, y: 10 }, 2, 0],
  ])('a Ctrl/Cmd-click %s', (_name, point, open, added) => {
    const { model, click } = editor();
    click({ x: 10, y: 10 });
    click({ x: 40, y: 10 });
    click(point, { command: true });
    expect(model.penPath.value?.nodes?.length ?? null).toBe(open);
    expect(model.artwork.value.slice(1).map((shape) => shape.nodes?.length)).toEqual(added ? [added] : []);
  });

  it('Backspace removes the last anchor, and the path when none is left', () => {
    const { model, pen, click } = editor();
    click({ x: 10, y: 10 });
    click({ x: 40, y: 10 });
    const backspace = { key: 'Backspace', shiftKey: false, ctrlKey: false, metaKey: false, altKey: false };
    pen.key(backspace);
    expect(model.penPath.value?.nodes).toHaveLength(1);
    pen.key(backspace);
    expect(model.penPath.value).toBeNull();
    expect(model.artwork.value).toHaveLength(1);
  });

  /** A circle of radius 20 about (20, 20) crossed by a line along y = 20: their outlines cross at (0, 20) and (40, 20). */
  const crossing: Shape[] = [
    { ...rect('circle'), kind: 'ellipse', x: 0, y: 0, width: 40, height: 40, fillEnabled: false, strokeWidth: 1 },
    { ...rect('line'), kind: 'line', x: 0, y: 0, width: 0, height: 0, fillEnabled: false, strokeWidth: 1, points: [{ x: -20, y: 20 }, { x: 80, y: 20 }] },
  ];
  const settings = (objects: boolean, smooth = false): SymbolPenSettings => {
    const options = createPenOptions();
    options.smoothOnFinish.value = smooth;
    return { options, snap: () => ({ objects, distance: 6 }) };
  };

  it.each([
    ['snaps to the crossing of outlines near it with Snap to objects on', true, {}, [40, 20]],
    ['stays where it was made with Snap to objects off', false, {}, [41, 21.5]],
    ['stays where it was made with Alt held', true, { alt: true }, [41, 21.5]],
  ])('a Pen anchor %s', (_name, objects, keys, expected) => {
    const { model, pen, click } = editor(crossing, () => {}, settings(objects));
    click({ x: 70, y: 60 });
    click({ x: 41, y: 21.5 }, keys);
    pen.finish();
    expect(anchors(model.artwork.value[2])).toEqual([[70, 60], expected]);
  });

  it('shows the next segment ending at the snapped point', () => {
    const { pen, click } = editor(crossing, () => {}, settings(true));
    click({ x: 70, y: 60 });
    pen.hover!({ point: { x: 41, y: 21.5 }, screen: { x: 82, y: 43 }, shift: false, alt: false, command: false }, view);
    const ends: Point[] = [];
    const context = new Proxy({}, { get: (_target, name) => (name === 'quadraticCurveTo' ? (_cx: number, _cy: number, x: number, y: number) => ends.push({ x, y }) : () => {}) });
    pen.paint(context as never, view);
    expect(ends).toEqual([{ x: 40, y: 20 }]);
  });

  it.each([
    ['rebuilds the handles of every anchor with Smooth anchors on finish', true, true],
    ['keeps the anchors as drawn without it', false, false],
  ])('finishing a path %s', (_name, smooth, handles) => {
    const { model, pen, click } = editor([rect('a')], () => {}, settings(false, smooth));
    click({ x: 10, y: 10 });
    click({ x: 50, y: 10 });
    click({ x: 50, y: 50 });
    pen.finish();
    const path = model.artwork.value[1];
    expect(anchors(path)).toEqual([[10, 10], [50, 10], [50, 50]]);
    expect(path.nodes![1].in !== undefined && path.nodes![1].out !== undefined).toBe(handles);
  });
});

describe('the symbol Pen as the main Pen over the artwork', () => {
  const keys = (key: string, ctrlKey = false) => ({ key, shiftKey: false, ctrlKey, metaKey: false, altKey: false });
  const withIncrement = (increment?: number): SymbolPenSettings => ({ options: createPenOptions(), snap: () => ({ objects: false, distance: 0, increment }) });

  it.each([
    ['45 degrees without a setting', undefined, [31.6228, 31.6228]],
    ['the main editor’s increment of 90 degrees', 90, [0, 44.7214]],
  ])('a Shift-click constrains the next segment to steps of %s', (_name, increment, expected) => {
    const { model, pen, click } = editor([rect('a')], () => {}, withIncrement(increment));
    click({ x: 0, y: 0 });
    click({ x: 20, y: 40 }, { shift: true });
    pen.finish();
    expect(anchors(model.artwork.value[1])).toEqual([[0, 0], expected]);
  });

  it('finishes the open path before a Ctrl/Cmd shortcut acts, and leaves the key to it', () => {
    const { model, pen, click } = editor();
    click({ x: 10, y: 10 });
    click({ x: 40, y: 10 });
    expect(pen.key(keys('Control', true))).toBe(false);
    expect(model.penPath.value?.nodes).toHaveLength(2);
    expect(pen.key(keys('z', true))).toBe(false);
    expect(model.penPath.value).toBeNull();
    expect(anchors(model.artwork.value[1])).toEqual([[10, 10], [40, 10]]);
  });

  it('clears the selection while drawing, and keeps a continued path open in place when the parent refuses it', () => {
    let refuse = true;
    const { model, pen, click } = editor([openPath([0, 20, 40]), rect('a')], (artwork) => {
      if (refuse && (artwork[0].nodes?.length ?? 0) > 3) throw new Error('Too many anchors.');
    });
    model.selected.value = 'open';
    click({ x: 40, y: 0 });
    click({ x: 40, y: 30 });
    expect(model.selected.value).toBe('');
    pen.finish();
    expect(model.message.value).toBe('Too many anchors.');
    expect(pen.shown(model.artwork.value).map((shape) => [shape.id, shape.nodes?.length])).toEqual([['open', 4], ['a', undefined]]);
    refuse = false;
    pen.finish();
    expect(model.penPath.value).toBeNull();
    expect(anchors(model.artwork.value[0])).toEqual([[0, 0], [20, 0], [40, 0], [40, 30]]);
    expect(model.selected.value).toBe('open');
  });
});
