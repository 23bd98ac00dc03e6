// Plays documents frame by frame as Test Movie does, on its retained Canvas 2D
// stage, and paints each frame again on a fresh stage (resolved afresh, for
// the document with buttons), for the Chromium test that the two agree byte
// for byte, also when a stage goes on from the frame its destroyed
// predecessor kept; and draws shapes as a run and one by one on contexts in
// several states.
import type { Project, Shape, SymbolDefinition } from '../../frontend/document/records';
import { box, document, instance, layer, movie, playbackFixture as buttonPlaybackFixture, spin, spinButton, symbol } from '../../frontend/presentation/fixtures/presentationFixtures';
import { playedTwice } from '../../frontend/presentation/fixtures/playedTwice';
import { createPlayedFrames } from '../../frontend/presentation/playedFrames';
import { Canvas2DStage } from '../../frontend/stage/frameArtwork';
import { InstanceRun, layerItemsWithRuns } from '../../frontend/stage/placedRuns';
import { drawShape, drawShapeRun } from '../../frontend/stage/renderShape';
import type { Context2D } from '../../frontend/stage/scratchCanvas';
import { requireFonts } from './documentFontFaces';
export { fontFiles, loadFonts } from './documentFontFaces';
import { documentFonts } from './stageDocuments';

/** The pixel clips: id, x, first frame and opacity. */
const PIXEL_CLIPS: [string, number, number, number?][] = [['px1', 10, 0], ['px2', 26, 2], ['px3', 42.5, 1], ['px4', 58, 4, 0.5]];

export const turned = (shape: Shape, rotation: number, stroke = 0): Shape => ({ ...shape, rotation, strokeWidth: stroke, stroke: '#224466' });

/** An instance of `symbolId` at (x, y) with more fields. */
export const placed = (id: string, symbolId: string, x: number, y: number, extra: Partial<Shape> = {}): Shape => ({ ...instance(id, symbolId, undefined, x, y), ...extra });

/**
 * The played fixtures' symbols: a spinning movie, a clip nesting it
 * ("nest"), a two-key graphic ("blink") and a clip of whole-pixel squares
 * ("pixels").
 */
export function clipSymbols(): SymbolDefinition[] {
  const nested = symbol('nest', 6, [{ frame: 0, shapes: [instance('inner', 'spin', movie()), box('plate', '#ccaa00', 12, 0, 6)] }, { frame: 3, shapes: [instance('inner', 'spin', movie(1), 4, 4)] }]);
  const blink = symbol('blink', 8, [{ frame: 0, shapes: [turned(box('g1', '#118844', 0, 0, 9), 30)] }, { frame: 4, shapes: [box('g2', '#884411', 3, 3, 7)] }]);
  const squares = (prefix: string, shift: number) => Array.from({ length: 12 }, (_, i) => box(`${prefix}${i}`, i % 2 === 0 ? '#aa3344' : '#3344aa', (i % 4) * 3 + shift, Math.floor(i / 4) * 3, 4));
  const pixels = symbol('pixels', 6, [{ frame: 0, shapes: squares('p', 0) }, { frame: 3, shapes: squares('q', 2) }]);
  return [spin(), nested, blink, pixels];
}

/**
 * A 24-frame loop: a held backdrop of many shapes, a movie clip nesting a
 * movie clip, a looping graphic symbol on its own clock, a button, movie
 * clips of overlapping whole-pixel squares (two on whole pixels, one half a
 * pixel off, one half transparent), a square in a live span and a shape
 * tween; with `composite`, also a mask, blend modes and filters (a blurred,
 * tinted movie clip and a blurred, tinted shape tween).
 */
export function playbackFixture(composite: boolean): Project {
  const backdrop = Array.from({ length: 120 }, (_, i) => turned(box(`bg${i}`, i % 3 === 0 ? '#ddccaa' : '#aabbdd', (i * 37) % 190, (i * 23) % 140, 12), (i * 17) % 90, i % 5 === 0 ? 1.5 : 0));
  const clips = [
    placed('n1', 'nest', 20, 20, { symbolPlayback: movie(), rotation: 20, transform: [1.5, 0, 0.3, 1.2] }),
    placed('n2', 'nest', 120, 30, { symbolPlayback: movie(2) }),
    placed('gl', 'blink', 60, 90, { symbolPlayback: { mode: 'loop', firstFrame: 1 } }),
    placed('bt', 'btn', 150, 100),
    ...PIXEL_CLIPS.map(([id, x, first, opacity]) => placed(id, 'pixels', x, 8, opacity === undefined ? { symbolPlayback: movie(first) } : { symbolPlayback: movie(first), opacity })),
  ];
  if (composite) {
    clips.push(
      placed('bl', 'blink', 90, 60, { symbolPlayback: { mode: 'loop', firstFrame: 3 }, instanceBlend: 'multiply' }),
      placed('fz', 'nest', 140, 60, { symbolPlayback: movie(1), instanceBlur: 2, instanceTint: { color: '#00aa66', amount: 0.4 } }),
    );
  }
  const slide = layer('slide', [{ frame: 0, shapes: [box('cover', '#0000ff', 0, 60, 16)] }, { frame: 23, shapes: [turned(box('cover', '#0000ff', 170, 70, 16), 45)] }]);
  slide.liveMotionSpans = [{ id: 'span', start: 0, end: 23, ease: 'linear' }];
  const morph = layer('morph', [
    { frame: 0, shapes: [box('m', '#ff8800', 10, 110, 10)], openMotionTween: { affine: false, ease: 'linear' } },
    { frame: 16, shapes: [{ ...box('m', '#8800ff', 40, 100, 30), width: 50 }] },
  ]);
  const layers = [layer('back', [{ frame: 0, shapes: backdrop }]), layer('clips', [{ frame: 0, shapes: clips }]), slide, morph];
  if (composite) {
    layers.push(layer('cutout', [{ frame: 0, shapes: [box('hole', '#000000', 30, 20, 120)] }, { frame: 12, shapes: [box('hole', '#000000', 50, 30, 90)] }]));
    layers[2].keys = layers[2].keys.map((key) => ({ ...key, shapes: key.shapes.map((shape) => ({ ...shape, blendMode: 'screen' })) }));
    layers[3].keys = layers[3].keys.map((key) => ({ ...key, shapes: key.shapes.map((shape) => ({ ...shape, blurRadius: 3, tint: { color: '#2244ff', amount: 0.3 } })) }));
  }
  const [spinning, ...others] = clipSymbols();
  const project = document(layers, [spinning, spinButton(), ...others], 24, 24);
  project.width = 200;
  project.height = 150;
  if (composite) project.layerMasks = [{ maskLayerId: 'cutout', layerIds: ['back', 'clips'] }];
  return project;
}

/**
 * Plays `loops` loops of the fixture; answers the frames whose retained paint
 * differs from a fresh paint, and how often each repaint was used.
 */
export function compareRetained(composite: boolean, loops = 2): { mismatched: number[]; frames: number; ways: Record<string, number> } {
  const project = playbackFixture(composite);
  const stage = new Canvas2DStage(new OffscreenCanvas(project.width, project.height), { retained: true });
  const played = createPlayedFrames();
  const mismatched: number[] = [];
  const ways: Record<string, number> = {};
  const frames = loops * project.duration;
  for (let position = 0; position < frames; position += 1) {
    const frame = played.present({ project, frame: position % project.duration, position, seconds: position / project.fps });
    stage.render(frame.project, frame.frame, frame.clocks);
    ways[stage.lastRepaint] = (ways[stage.lastRepaint] ?? 0) + 1;
    const fresh = new OffscreenCanvas(project.width, project.height);
    new Canvas2DStage(fresh).render(frame.project, frame.frame, frame.clocks);
    const kept = (stage.canvas as OffscreenCanvas).getContext('2d')!.getImageData(0, 0, project.width, project.height).data;
    const painted = fresh.getContext('2d')!.getImageData(0, 0, project.width, project.height).data;
    if (kept.length !== painted.length || kept.some((value, i) => value !== painted[i])) mismatched.push(position);
  }
  return { mismatched, frames, ways };
}

/** The pixels of a canvas. */
const pixelsOf = (canvas: HTMLCanvasElement | OffscreenCanvas) => (canvas.getContext('2d') as Context2D).getImageData(0, 0, canvas.width, canvas.height).data;

/**
 * Test Movie closed after frame 9 and opened again: a stage on a new canvas
 * starts from the frame its destroyed predecessor kept, and plays on from
 * frame 9. Answers the positions whose pixels differ from a fresh paint and
 * how the new stage painted each frame; and how a stage on a canvas of
 * another size painted its first frame after that one was destroyed.
 */
export function compareResumed(): { mismatched: number[]; ways: string[]; otherSize: string } {
  const project = playbackFixture(false);
  const canvas = () => Object.assign(globalThis.document.createElement('canvas'), { width: project.width, height: project.height });
  const play = (stage: Canvas2DStage, from: number, to: number, each: (position: number) => void) => {
    const played = createPlayedFrames();
    for (let position = from; position < to; position += 1) {
      const frame = played.present({ project, frame: position % project.duration, position, seconds: position / project.fps });
      stage.render(frame.project, frame.frame, frame.clocks);
      each(position);
    }
  };
  const first = new Canvas2DStage(canvas(), { retained: true });
  play(first, 0, 10, () => undefined);
  first.destroy();
  const reopened = new Canvas2DStage(canvas(), { retained: true });
  const fresh = new Canvas2DStage(canvas());
  const mismatched: number[] = [];
  const ways: string[] = [];
  const played = createPlayedFrames();
  play(reopened, 9, 30, (position) => {
    ways.push(reopened.lastRepaint);
    const frame = played.present({ project, frame: position % project.duration, position, seconds: position / project.fps });
    fresh.render(frame.project, frame.frame, frame.clocks);
    const kept = pixelsOf(reopened.canvas);
    const painted = pixelsOf(fresh.canvas);
    if (kept.length !== painted.length || kept.some((value, i) => value !== painted[i])) mismatched.push(position);
  });
  reopened.destroy();
  const wider = new Canvas2DStage(Object.assign(canvas(), { width: project.width + 1 }), { retained: true });
  play(wider, 9, 10, () => undefined);
  return { mismatched, ways, otherSize: wider.lastRepaint };
}

/**
 * Plays three loops of the button fixture with the pointer moving over its
 * buttons: each frame as Test Movie draws it (kept resolutions, retained
 * stage) against the same frame resolved afresh and painted on a fresh stage.
 * Answers the positions whose pixels differ.
 */
export function compareKeptWithFresh(): { mismatched: number[]; frames: number } {
  const project = buttonPlaybackFixture();
  const stage = new Canvas2DStage(new OffscreenCanvas(project.width, project.height), { retained: true });
  const mismatched: number[] = [];
  const frames = playedTwice(project, 3 * project.duration);
  for (const [position, { played, fresh }] of frames.entries()) {
    stage.render(played.project, played.frame, played.clocks);
    const target = new OffscreenCanvas(project.width, project.height);
    new Canvas2DStage(target).render(fresh.project, fresh.frame, fresh.clocks);
    const kept = (stage.canvas as OffscreenCanvas).getContext('2d')!.getImageData(0, 0, project.width, project.height).data;
    const painted = target.getContext('2d')!.getImageData(0, 0, project.width, project.height).data;
    if (kept.length !== painted.length || kept.some((value, i) => value !== painted[i])) mismatched.push(position);
  }
  return { mismatched, frames: frames.length };
}

/** The pixel clips the retained stage draws as one raster each at the first frame. */
export function rasterRuns(): string[] {
  const project = playbackFixture(false);
  const clips = project.layers.find((each) => each.id === 'clips')!;
  const paint = (target: Context2D, shape: Shape) => drawShape(target, shape, project.assets);
  return layerItemsWithRuns(project, clips, 0, {})
    .filter((item): item is InstanceRun => item instanceof InstanceRun && item.raster(new DOMMatrix(), paint) !== undefined)
    .map((run) => run.instance.id);
}

/**
 * Shapes whose drawing a run sets up and takes down directly (opacity,
 * rotation, a linear part, a stroke with its own caps and joins, a gradient
 * laid under a transform, a fill the context refuses, an outline without a
 * fill) and shapes that still save and restore (a blurred shape, a text).
 */
function runShapes(): Shape[] {
  const gradient = { kind: 'linear' as const, from: { x: 0, y: 0 }, to: { x: 12, y: 0 }, transform: [1, 0.4, 0, 1] as [number, number, number, number], stops: [{ offset: 0, color: '#ff0000' }, { offset: 1, color: '#0000ff', opacity: 0.5 }] };
  return [
    { ...box('faded', '#336699', 12.3, 4.7, 14), opacity: 0.5 },
    { ...turned(box('turned', '#993366', 30.25, 8.1, 12), 30, 2), strokeCap: 'butt', strokeJoin: 'miter', opacity: 0.8 },
    { ...box('leaning', '#669933', 50.6, 20.2, 10), kind: 'ellipse', transform: [1, 0.3, -0.2, 1.2], strokeWidth: 1.5, stroke: '#000000' },
    { ...box('graded', '#000000', 8.5, 30.5, 16), gradient },
    { ...box('refused', 'not a colour', 32, 32, 8) },
    { ...box('outline', '#ff00ff', 44.5, 40.5, 9), fillEnabled: false, strokeWidth: 1, stroke: '#00aa00', strokeJoin: 'bevel' },
    { ...box('blurred', '#aa5500', 60, 4, 10), blurRadius: 2 },
    { ...box('words', '#202020', 4, 50, 40), kind: 'text', text: { content: 'Aa', font: documentFonts[0].family, size: 10, bold: true, italic: false, align: 'left' } },
    { ...box('after', '#2266aa', 20.5, 52.5, 7), opacity: 0.3 },
  ];
}

/** The context state the painter must leave as it found it. */
function stateOf(context: Context2D): string {
  const m = context.getTransform();
  return JSON.stringify([
    [m.a, m.b, m.c, m.d, m.e, m.f], context.globalAlpha, String(context.fillStyle), String(context.strokeStyle), context.lineWidth, context.lineCap, context.lineJoin,
    context.miterLimit, context.getLineDash(), context.globalCompositeOperation, context.font, context.textAlign, context.textBaseline, context.shadowOffsetX,
  ]);
}

/**
 * Draws the run shapes on contexts in several states, once as a run and once
 * one by one, each shape saving and restoring the whole state: answers, per
 * state, whether the pixels agree byte for byte, whether the state after
 * is the state before and how many fewer saves the run made.
 */
export function compareShapeRun(): { state: string; samePixels: boolean; stateKept: boolean; savesSpared: number }[] {
  requireFonts();
  const shapes = runShapes();
  const states: [string, (context: Context2D) => void][] = [
    ['scaled, faded and dashed', (context) => {
      context.setTransform(1.5, 0, 0, 1.5, 3.3, 2.1);
      context.globalAlpha = 0.9;
      context.fillStyle = '#123456';
      context.strokeStyle = '#654321';
      context.setLineDash([3, 2]);
      context.lineWidth = 3;
      context.lineCap = 'square';
    }],
    ['clipped, multiplied and shadowed', (context) => {
      context.fillStyle = '#eeeeee';
      context.fillRect(0, 0, 100, 80);
      context.beginPath();
      context.rect(10.5, 6.5, 60, 50);
      context.clip();
      context.globalCompositeOperation = 'multiply';
      context.shadowColor = 'rgba(0, 0, 0, 0.5)';
      context.shadowOffsetX = 2;
      context.rotate(0.05);
    }],
    ['doubled on offsets of whole sixteenths', (context) => {
      context.setTransform(2, 0, 0, 2, 4.5, 3.0625);
      context.fillStyle = '#fedcba';
    }],
    ['with a translucent fill', (context) => {
      context.translate(2.5, 1.25);
      context.fillStyle = 'rgba(10, 20, 30, 0.3)';
      context.strokeStyle = 'rgba(200, 20, 30, 0.6)';
    }],
  ];
  return states.map(([state, prepare]) => {
    const drawn = (asRun: boolean) => {
      const context = new OffscreenCanvas(100, 80).getContext('2d')!;
      let saves = 0;
      const save = context.save.bind(context);
      context.save = () => {
        saves += 1;
        save();
      };
      prepare(context);
      const before = stateOf(context);
      const paint = () => {
        for (const shape of shapes) drawShape(context, shape);
      };
      if (asRun) drawShapeRun(context, paint);
      else paint();
      return { pixels: context.getImageData(0, 0, 100, 80).data, kept: stateOf(context) === before, saves };
    };
    const run = drawn(true);
    const each = drawn(false);
    return { state, samePixels: run.pixels.every((value, i) => value === each.pixels[i]), stateKept: run.kept && each.kept, savesSpared: each.saves - run.saves };
  });
}
