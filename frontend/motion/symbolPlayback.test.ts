import { describe, expect, it } from 'vitest';
import { rectangle, symbolsProject } from '../document/fixtures/fixtures';
import { freezeDocument, produceValue } from '../document/documentValues';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import {
  checkPresentationClockRecord,
  expandSymbolArtwork,
  frameArtwork,
  frameLayerArtwork,
  graphicSymbolFrame,
  playbackFrameAt,
  type RenderItem,
} from './symbolPlayback';

describe('graphic clock', () => {
  it('"once" with first frame 3 in a 10-frame symbol shows 3 … 9 and stays on 9', () => {
    expect([0, 1, 6, 7, 20].map((e) => graphicSymbolFrame(10, 'once', 3, e))).toEqual([3, 4, 9, 9, 9]);
  });
  it('"loop" wraps, "single" stays, a first frame past the end acts as the last frame', () => {
    expect([0, 6, 7, 17].map((e) => graphicSymbolFrame(10, 'loop', 3, e))).toEqual([3, 9, 0, 0]);
    expect(graphicSymbolFrame(10, 'single', 3, 50)).toBe(3);
    expect(graphicSymbolFrame(10, 'single', 25, 0)).toBe(9);
    expect(graphicSymbolFrame(10, 'loop', 3, -4.5)).toBe(3);
    expect(graphicSymbolFrame(10, 'loop', 3, 2.9)).toBe(5);
  });
  it('timeline playback frame', () => {
    expect(playbackFrameAt(1.5, 24, 48)).toBe(36);
    expect(playbackFrameAt(2.5, 24, 48)).toBe(12);
    expect(playbackFrameAt(-1, 24, 48)).toBe(0);
  });
});

describe('expandSymbolArtwork', () => {
  it('places the symbol layers with the instance matrix and its scale, prefixing ids', () => {
    const project = symbolsProject();
    const shapes = frameArtwork(project, 0);
    expect(shapes.map((shape) => shape.id)).toEqual(['inst/dot', 'inst/inner/bar']);
    const bar = shapes[1];
    expect([bar.x, bar.y, bar.rotation, bar.transform]).toEqual([104, 53, 0, [2, 0, 0, 1]]);
  });

  it('follows the graphic clock: first frame 3 plus the elapsed frames', () => {
    const project = symbolsProject();
    // Local frame 3 + 2 = 5: the base layer's key at 5 is empty.
    expect(frameArtwork(project, 2).map((shape) => shape.id)).toEqual(['inst/inner/bar']);
    // Local frame (3 + 7) mod 10 = 0: the dot shows again.
    expect(frameArtwork(project, 7).map((shape) => shape.id)).toEqual(['inst/dot', 'inst/inner/bar']);
  });

  it('multiplies opacity and prefixes groups', () => {
    const project = symbolsProject();
    const instance = project.layers[0].keys[0].shapes[0];
    instance.opacity = 0.5;
    instance.groups = ['outer'];
    (project.symbols as SymbolDefinition[])[0].shapes[0].opacity = 0.5;
    (project.symbols as SymbolDefinition[])[0].shapes[0].groups = ['g'];
    const [dot] = frameArtwork(project, 0);
    expect(dot.opacity).toBe(0.25);
    expect(dot.groups).toEqual(['outer', 'inst/g']);
  });

  it('refuses a symbol that contains itself and a missing definition', () => {
    const project = symbolsProject();
    const graphic = (project.symbols as SymbolDefinition[])[0];
    graphic.shapes.push({ ...project.layers[0].keys[0].shapes[0], id: 'self' });
    expect(() => frameArtwork(project, 0)).toThrow('Nested symbol cycle or depth limit.');
    const missing = symbolsProject();
    missing.layers[0].keys[0].shapes[0].symbolId = 'gone';
    expect(() => frameArtwork(missing, 0)).toThrow('Missing symbol definition.');
  });

  it('shows a button at the state frame that the lookup answers', () => {
    const project = symbolsProject();
    const button = { ...project.layers[0].keys[0].shapes[0], id: 'b', symbolId: 'button', symbolPlayback: undefined } as Shape;
    let asked = 0;
    const shapes = expandSymbolArtwork(project, [button], 0, undefined, undefined, undefined, undefined, () => {
      asked += 1;
      return 0;
    });
    expect(asked).toBe(1);
    expect(shapes.map((shape) => shape.id)).toEqual(['b/face']);
  });

  it('keeps movies and stopped instances unexpanded when asked', () => {
    const project = symbolsProject();
    const movie = { ...project.layers[0].keys[0].shapes[0], symbolPlayback: { mode: 'movie' as const, firstFrame: 0 } };
    expect(expandSymbolArtwork(project, [movie], 0, undefined, () => true)).toEqual([movie]);
    expect(expandSymbolArtwork(project, [movie], 0, undefined, undefined, () => true)).toEqual([movie]);
  });

  it('collects an instance with effects into one masked-symbol item', () => {
    const project = symbolsProject();
    const instance = { ...project.layers[0].keys[0].shapes[0], instanceBlur: 4, opacity: 0.5 };
    const renderList: RenderItem[] = [];
    const shapes = expandSymbolArtwork(project, [instance, rectangle('plain')], 0, undefined, undefined, undefined, renderList);
    expect(shapes.map((shape) => shape.id)).toEqual(['plain']);
    expect(renderList).toHaveLength(2);
    const group = renderList[0] as Extract<RenderItem, { kind: 'masked-symbol' }>;
    expect(group.kind).toBe('masked-symbol');
    expect(group.blur).toBe(4);
    expect(group.opacity).toBe(0.5);
    expect(group.layers.map((layer) => [layer.layerId, layer.shapes.map((shape) => shape.id)])).toEqual([
      ['@base', ['inst/dot']],
      ['inner', ['inst/inner/bar']],
    ]);
    expect(group.layers[0].shapes[0].opacity).toBeUndefined();
  });

  it('uses the clock record for movie clips on root layers', () => {
    const project: Project = symbolsProject();
    project.layers[0].keys[0].shapes[0].symbolPlayback = { mode: 'movie', firstFrame: 0 };
    expect(frameArtwork(project, 0, { 'root/inst/graphic': 5 }).map((shape) => shape.id)).toEqual(['inst/inner/bar']);
    expect(frameArtwork(project, 0, {}).map((shape) => shape.id)).toEqual(['inst/dot', 'inst/inner/bar']);
  });

  it('answers per-layer artwork with hidden layers empty and clamps the frame', () => {
    const project = symbolsProject();
    project.layers.push({ id: 'hidden', name: 'H', visible: false, locked: false, keys: [{ frame: 0, shapes: [rectangle('r')] }] });
    const layers = frameLayerArtwork(project, 500);
    expect(layers.map((layer) => [layer.layerId, layer.shapes.length])).toEqual([['root', 2], ['hidden', 0]]);
  });
});

/** The fixture with a second symbol holding an instance of the first, placed twice more on the root layer. */
function nestedProject(): Project {
  const project = symbolsProject();
  const inner: Shape = { ...project.layers[0].keys[0].shapes[0], id: 'deep', x: 5, y: 5 };
  (project.symbols as SymbolDefinition[]).push({ id: 'nest', name: 'Nest', width: 40, height: 40, shapes: [inner] });
  const nest = (id: string, x: number): Shape => ({ ...inner, id, symbolId: 'nest', x, y: 0, width: 40, height: 40 });
  project.layers[0].keys[0].shapes.push(nest('n1', 0), nest('n2', 200));
  return project;
}

const expanded = (project: Project, frame: number) => frameArtwork(project, frame).map((shape) => ({ ...shape }));

describe('placed copies of frozen instances', () => {
  it('repeated expansions of a frozen document answer the same frozen copies, nested instances included', () => {
    const project = freezeDocument(nestedProject());
    const first = frameArtwork(project, 0);
    const second = frameArtwork(project, 0);
    expect(second.map((shape) => shape.id)).toEqual(['inst/dot', 'inst/inner/bar', 'n1/deep/dot', 'n1/deep/inner/bar', 'n2/deep/dot', 'n2/deep/inner/bar']);
    second.forEach((shape, i) => expect(shape).toBe(first[i]));
    expect(first.every((shape) => Object.isFrozen(shape) && Object.isFrozen(shape.transform))).toBe(true);
    // The same artwork as an expansion of the unfrozen document.
    expect(first.map((shape) => ({ ...shape }))).toEqual(expanded(nestedProject(), 0));
  });

  it.each([
    ['a moved shape in the definition', (draft: Project) => void (draft.symbols![0].shapes[0].x += 3)],
    ['a resized definition with the same shape list', (draft: Project) => void (draft.symbols![0].width = 20)],
    ['a moved instance', (draft: Project) => void (draft.layers[0].keys[0].shapes[1].x += 7)],
    ['a changed nested instance', (draft: Project) => void (draft.symbols![2].shapes[0].width = 30)],
  ])('%s draws the new artwork', (_, change) => {
    const project = freezeDocument(nestedProject());
    frameArtwork(project, 0);
    const changed = freezeDocument(produceValue(project, change));
    const fresh = produceValue(nestedProject(), change);
    expect(expanded(changed, 0)).toEqual(expanded(fresh, 0));
    expect(expanded(changed, 0)).not.toEqual(expanded(project, 0));
  });

  it('another frame of the symbol draws that frame’s artwork', () => {
    const project = freezeDocument(nestedProject());
    expect(frameArtwork(project, 0).map((shape) => shape.id)).toContain('inst/dot');
    // Local frame 3 + 2 = 5 shows the base layer's empty key; the nested instances sit in a
    // symbol without a timeline, so they stay on their first frame.
    expect(frameArtwork(project, 2).map((shape) => shape.id)).toEqual(['inst/inner/bar', 'n1/deep/dot', 'n1/deep/inner/bar', 'n2/deep/dot', 'n2/deep/inner/bar']);
    expect(frameArtwork(project, 7).map((shape) => shape.id)).toContain('inst/dot');
  });

  it('an unfrozen instance changed in place is placed afresh', () => {
    const project = nestedProject();
    frameArtwork(project, 0);
    project.layers[0].keys[0].shapes[0].x = 300;
    expect(frameArtwork(project, 0)[0].x).toBe(300);
  });
});

describe('presentation clock records', () => {
  it.each([
    [{ a: 3 }, false, null],
    [{ a: 3.5 }, false, 'Invalid presentation clock position.'],
    [{ a: 3.5 }, true, null],
    [{ a: -1 }, true, 'Invalid presentation clock position.'],
    [[], false, 'Choose an original presentation clock record.'],
    [new Map(), false, 'Choose an original presentation clock record.'],
  ])('%j (fractions %s)', (record, fractions, error) => {
    const check = () => checkPresentationClockRecord(record, fractions);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });
});
