import { describe, expect, it } from 'vitest';
import type { Project, Shape } from '../document/records';
import { buttonProject, checkNestedButtons, compileAnimationRecord, type AnimationRecord, type RecordItem, type SharedPlacement } from './animationRecord';
import { exportedProject } from './htmlPage';
import { boundFixture, buttonFixture, layer, shape, sharedFixture } from './testing/recordFixtures';

const compile = (project: Project, shapeLimit?: number) => compileAnimationRecord(exportedProject(project), { shapeLimit });
const layerOf = (record: AnimationRecord, id: string) => record.layers.find((entry) => entry.id === id)!;
const itemsAt = (record: AnimationRecord, layerId: string, frame: number): RecordItem[] => layerOf(record, layerId).keys.find((key) => key.frame === frame)!.shapes;
const shared = (item: RecordItem) => item as SharedPlacement;
const plain = (item: RecordItem) => item as Shape & { commands: unknown[]; opacityOwner?: unknown };
const idOf = (item: RecordItem) => (item as { id?: string }).id;

/** A graphic with a timeline of `frames` frames holding `shapes` rectangles, placed once; a bound shape keeps it from being shared. */
function manyShapes(frames: number, shapes: number): Project {
  const project = boundFixture();
  const rects = Array.from({ length: shapes }, (_, index) => shape(`r${index}`, 'rectangle', { x: index % 100, width: 1, height: 1 }));
  project.duration = frames;
  project.symbols = [{ id: 'many', name: 'many', width: 100, height: 10, shapes: rects, timeline: { duration: frames, keys: [] } }];
  project.layers = [layer('crowd', [{ frame: 0, shapes: [shape('m', 'symbol', { width: 100, height: 10, symbolId: 'many' })] }]), layer('lone', [{ frame: 0, shapes: [shape('dot', 'ellipse')] }])];
  project.layerMasks = [];
  project.opacityBindings = [{ layerId: 'lone', shapeId: 'dot', start: 0, end: 1, keys: [{ frame: 0, opacity: 0.5 }] }];
  return project;
}

describe('the compiled animation record', () => {
  it('keeps the document without its symbols, comments, scripts and bindings, its shapes as render shapes', () => {
    const project = boundFixture();
    project.frameComments = [{ frame: 1, text: 'note' }] as Project['frameComments'];
    const record = compile(project);
    for (const field of ['symbols', 'frameComments', 'frameScripts', 'opacityBindings']) expect(field in record).toBe(false);
    expect([record.width, record.height, record.fps, record.duration, record.background]).toEqual([160, 100, 10, 8, '#ffffff']);
    const band = plain(itemsAt(record, 'paint', 0)[0]);
    const letters = band.commands.map((command) => (command as unknown[])[0]);
    expect([letters[0], letters.at(-1), new Set(letters).size > 2]).toEqual(['M', 'Z', true]);
  });

  it('shares a simple graphic between its two instances, each placed by a matrix at its own local frame', () => {
    const record = compile(sharedFixture());
    const wave = record.sharedArtwork!.findIndex((entry) => entry.symbolId === 'wave');
    expect(record.sharedArtwork![wave].frames).toEqual([0, 1, 2]);
    expect(record.sharedArtwork![wave].poses.map((pose) => pose.map((leaf) => [leaf.id, leaf.fill]))).toEqual([
      [['/crest', '#e67e22'], ['/dot/pearl', '#2c3e50']],
      [['/crest', '#d35400']],
      [['/crest', '#e67e22']],
    ]);
    const frames = [0, 1, 2, 3, 4, 5, 6, 7].map((frame) => itemsAt(record, 'graphics', frame).map((item) => [idOf(item), shared(item).sharedSymbol, shared(item).localFrame]));
    expect(frames).toEqual([
      [['g1', wave, 0], ['g2', wave, 1]],
      [['g1', wave, 1], ['g2', wave, 2]],
      [['g1', wave, 2], ['g2', wave, 0]],
      [['g1', wave, 0], ['g2', wave, 1]],
      [['g1', wave, 1], ['g2', wave, 2]],
      [['g1', wave, 0]],
      [['g1', wave, 1]],
      [['g1', wave, 2]],
    ]);
    const [g1, g2] = itemsAt(record, 'graphics', 0).map(shared);
    expect([g1.placement, g1.opacity]).toEqual([[1, 0, 0, 1, 10, 50], undefined]);
    expect(g2.opacity).toBe(0.5);
    // Turned by 30° and scaled from the symbol's 20 × 10 to the instance's 30 × 15.
    const [a, b, c, d] = g2.placement;
    expect([Math.hypot(a, b), Math.hypot(c, d), (Math.atan2(b, a) * 180) / Math.PI]).toEqual([expect.closeTo(1.5, 9), expect.closeTo(1.5, 9), expect.closeTo(30, 9)]);
  });

  it('shares a simple movie clip, drawn from its clock with its first frame', () => {
    const record = compile(sharedFixture());
    const [blink] = itemsAt(record, 'blinks', 0).map(shared);
    expect(blink).toMatchObject({ kind: 'shared', movieId: 'blinks/b1/blink', symbolId: 'blink', firstFrame: 1 });
    expect(record.sharedArtwork![blink.sharedSymbol].frames).toEqual([0, 1]);
    expect(layerOf(record, 'blinks').keys.map((key) => key.frame)).toEqual([0]);
  });

  it('keeps nested movie clips as placed instances, their frames compiled with the symbols inside them', () => {
    const record = compile(sharedFixture());
    expect(itemsAt(record, 'clips', 0).map((item) => [item.kind, idOf(item)])).toEqual([['symbol', 'outer']]);
    expect(record.movieFrames.map((entry) => [entry.symbolId, entry.frames, entry.poses.length])).toEqual([
      ['outer', [0, 1, 2], 3],
      ['spin', [0, 0, 1, 1], 2],
    ]);
    const outer = record.movieFrames[0];
    expect(outer.poses[outer.frames[1]][0].shapes.map((item) => [item.id, item.kind])).toEqual([['plate', 'rectangle'], ['inner', 'symbol']]);
    expect(record.clockPlan.layers.find((entry) => entry.id === 'clips')!.keys[0].shapes.map((leaf) => leaf.instancePath)).toEqual(['outer/outer']);
    expect(record.clockPlan.definitions.map(([id]) => id)).toEqual(['outer']);
  });

  it('turns bound opacities into channels: plain shapes own their channel, a bound instance is compiled at its bound opacity', () => {
    const record = compile(boundFixture());
    expect(record.sharedArtwork).toBeUndefined();
    expect(record.opacityChannels!.map((channel) => [channel.layerId, channel.shapeId, channel.bindings.map((binding) => binding.start)])).toEqual([
      ['art', 'bar', [0]],
      ['graphics', 'g1', [2]],
      ['paint', 'veil', [3]],
    ]);
    expect(itemsAt(record, 'art', 4).map((item) => [idOf(item), plain(item).opacity, plain(item).opacityOwner])).toEqual([['bar', 1, { channel: 0 }]]);
    expect(itemsAt(record, 'paint', 0).map((item) => [idOf(item), plain(item).opacityOwner])).toEqual([['band', undefined], ['veil', { channel: 2, base: 0.8 }]]);
    const crest = (frame: number) => plain(itemsAt(record, 'graphics', frame).find((item) => idOf(item) === 'g1/crest')!).opacity;
    expect([crest(0), crest(2), crest(6), crest(7)]).toEqual([undefined, 0.9, 0.3, undefined]);
  });

  it('draws a symbol masked on its own timeline, and a tinted instance, as one group', () => {
    const [group] = itemsAt(compile(boundFixture()), 'masked', 0);
    expect(group).toMatchObject({ kind: 'masked-symbol', masks: [{ maskLayerId: 'cut', layerIds: ['fill'] }], tint: { color: '#00ff00', amount: 0.5 } });
    const layers = (group as { layers: { layerId: string; shapes: RecordItem[] }[] }).layers;
    expect(layers.map((entry) => [entry.layerId, entry.shapes.map(idOf)])).toEqual([['@base', []], ['fill', ['c1/fill/slab']], ['cut', ['c1/cut/round']]]);
  });

  it('keeps a button’s four poses and what its state clocks run on, and shares nothing beside buttons', () => {
    const project = sharedFixture();
    const face = (fill: string) => [shape('face', 'rectangle', { width: 30, height: 30, fill })];
    project.symbols!.push({ id: 'btn', name: 'Go', width: 30, height: 30, shapes: face('#ff0000'), timeline: { duration: 3, keys: [{ frame: 1, shapes: face('#00ff00') }, { frame: 2, shapes: face('#0000ff') }] }, buttonStates: { up: 0, over: 1, down: 2, hit: 0 } });
    project.layers.push(layer('buttons', [{ frame: 0, shapes: [shape('press', 'symbol', { x: 120, y: 60, width: 30, height: 30, symbolId: 'btn' })] }]));
    const record = compile(project);
    expect(record.buttons.map((button) => [button.symbolId, button.name, ...(['up', 'over', 'down', 'hit'] as const).map((state) => button.poses[state].map((leaf) => leaf.fill))])).toEqual([
      ['btn', 'Go', ['#ff0000'], ['#00ff00'], ['#0000ff'], ['#ff0000']],
    ]);
    expect(record.buttonPlans!.symbols.map((symbol) => symbol.id)).toContain('btn');
    expect(record.sharedArtwork).toBeUndefined();
    expect(itemsAt(record, 'buttons', 0).map((item) => [item.kind, idOf(item)])).toEqual([['symbol', 'press']]);
    expect(compile(sharedFixture()).buttonPlans).toBeNull();
  });

  it('keeps the instances of a document with buttons placed, and carries compiled symbols instead of the source', () => {
    const project = exportedProject(buttonFixture());
    const record = compileAnimationRecord(project);
    expect(record.buttons.map((button) => button.symbolId).sort()).toEqual(['knob', 'pip']);
    expect(record.buttonPlans!.symbols.map((symbol) => symbol.id).sort()).toEqual(['blink', 'carrier', 'cutout', 'knob', 'outer', 'pip', 'spin', 'tray', 'wave']);
    // Each button's state clocks: one movie clock plan per display frame, the knob's Down playing its clip.
    const clocks = Object.fromEntries(record.buttonPlans!.stateClocks.map((entry) => [entry.symbolId, entry.frames.map(([frame, plan]) => [frame, plan.layers.flatMap((inner) => inner.keys.flatMap((key) => key.shapes.map((leaf) => leaf.symbolId)))])]));
    expect(clocks).toEqual({ knob: [[0, []], [1, []], [2, ['spin']]], pip: [[0, []], [1, []], [2, []]] });
    const knob = record.buttonPlans!.symbols.find((symbol) => symbol.id === 'knob')!;
    expect('frameLabels' in knob.timeline!).toBe(false);
    expect(knob.timeline!.keys[0].shapes.map((item) => [item.kind, 'commands' in item])).toEqual([['rectangle', true], ['symbol', false]]);
    // Movie clips and graphics stay placed: the runtime finds the buttons inside them as it plays.
    expect(record.movieFrames).toEqual([]);
    expect(itemsAt(record, 'graphics', 0).map(idOf)).toEqual(['g1', 'g2']);
    const tray = itemsAt(record, 'buttons', 0).find((item) => idOf(item) === 'tray')!;
    expect(plain(tray).opacityOwner).toEqual({ channel: 3 });
    // The runtime's document: the compiled layers at their own opacities with the bindings back.
    const played = buttonProject(record, record.buttonPlans!);
    expect(played.opacityBindings).toEqual(project.opacityBindings);
    expect(played.layers.find((entry) => entry.id === 'art')!.keys[0].shapes[0].opacity).toBeUndefined();
    expect(played.layers.find((entry) => entry.id === 'paint')!.keys[0].shapes[1].opacity).toBe(0.8);
  });

  it.each([
    ['a button inside a graphic', 'tray', 'held', 'Nested button has no matching original graphic exposure.'],
    ['a button in a button state', 'knob', 'inner', 'Missing original button-state placement.'],
    ['a button inside a movie clip', 'carrier', 'rider', 'Missing original movie-local button placement.'],
  ])('refuses %s that does not match its original placement', (_name, symbolId, instanceId, message) => {
    const project = exportedProject(buttonFixture());
    const record = compileAnimationRecord(project);
    const played = buttonProject(record, record.buttonPlans!);
    expect(() => checkNestedButtons(project, played)).not.toThrow();
    const symbol = played.symbols!.find((entry) => entry.id === symbolId)!;
    const moved = (shapes: Shape[]) => shapes.map((item) => (item.id === instanceId ? { ...item, id: `${instanceId}-moved` } : item));
    symbol.shapes = moved(symbol.shapes);
    for (const key of symbol.timeline!.keys) key.shapes = moved(key.shapes);
    expect(() => checkNestedButtons(project, played)).toThrow(message);
  });

  it.each([
    ['exactly at a lowered limit', 21, true],
    ['one past a lowered limit', 20, false],
  ])('counts every compiled shape: %s', (_name, limit, accepted) => {
    // 4 frames of 5 rectangles, and the bound dot.
    const compiling = () => compile(manyShapes(4, 5), limit);
    if (accepted) expect(compiling).not.toThrow();
    else expect(compiling).toThrow('Animated symbol export exceeds one million compiled shapes.');
  });

  it('refuses one compiled shape past one million before compiling any', { timeout: 60_000 }, () => {
    expect(() => compile(manyShapes(1000, 1000))).toThrow('Animated symbol export exceeds one million compiled shapes.');
  });
});
