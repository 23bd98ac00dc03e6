// Test Movie on documents of 10,000 root shapes: one of buttons, movie clips,
// graphics holding both and plain rectangles, one of plain rectangles with a
// few clips and buttons, one whose shapes all move every frame, and 200
// instances of a 100-shape movie clip. Each played frame samples
// the movie clocks, resolves the buttons with the pointer over one of them,
// and draws the frame with the Canvas 2D stage, as Test Movie's loop does.
// Test live movie plays the second document with a live layer added, and a
// document of 400 squares all in live spans: each tick advances the live
// movie player, leases the scene's resources and publishes it onto a canvas.
import { freezeDocument } from '../../frontend/document/documentValues';
import type { Project } from '../../frontend/document/records';
import type { Shape } from '../../frontend/document/records';
import { box, document, instance, largeFixture, layer, movie, spin, spinButton, symbol } from '../../frontend/presentation/fixtures/presentationFixtures';
import { createPlayedFrames } from '../../frontend/presentation/playedFrames';
import { Canvas2DStage } from '../../frontend/stage/frameArtwork';
import { createLiveMoviePlayer } from '../../frontend/stage/liveMoviePlayer';
import { createLiveMovieRenderer } from '../../frontend/stage/liveMovieRenderer';

const SHAPES = 10_000;
let FRAMES = 120;
/** Frames (or ticks) played before a profiled row starts its DevTools profile: the first paints are whole. */
const WARM_UP = 3;
let PROFILE = false;
/** Ticks of Test live movie: each samples and proves a whole frame document. */
const TICKS = 30;

/** 10,000 plain rectangles with ten movie clips and ten buttons among them. */
function mostlyPlain(): Project {
  const shapes = Array.from({ length: SHAPES - 20 }, (_, i) => box(`r${i}`, '#446688', i % 90, (i * 7) % 90, 4));
  for (let i = 0; i < 10; i += 1) shapes.push(instance(`m${i}`, 'spin', movie(i % 4), i * 9, 5), instance(`b${i}`, 'btn', undefined, i * 9, 60));
  return document([layer('a', [{ frame: 0, shapes }])], [spin(), spinButton()], 24);
}

/** 10,000 rectangles on one layer with a key every frame: every shape moves every frame. */
function allChanging(): Project {
  const keys = Array.from({ length: 24 }, (_, frame) => ({ frame, shapes: Array.from({ length: SHAPES }, (_, i) => box(`r${i}`, '#446688', (i + frame) % 90, (i * 7) % 90, 4)) }));
  return document([layer('a', keys)], [], 24, 24);
}

/** 200 instances of a 100-shape movie clip whose artwork changes at its frame 12, on a 960 × 540 stage. */
function clipInstances(): Project {
  const art = (prefix: string, shift: number): Shape[] => Array.from({ length: 100 }, (_, i) => box(`${prefix}${i}`, i % 2 === 0 ? '#aa3344' : '#3344aa', (i % 10) * 4 + shift, Math.floor(i / 10) * 3, 3));
  const clip = symbol('clip', 24, [{ frame: 0, shapes: art('c', 0) }, { frame: 12, shapes: art('d', 2) }]);
  const placed = Array.from({ length: 200 }, (_, i) => instance(`i${i}`, 'clip', movie(i % 24), (i % 20) * 46, Math.floor(i / 20) * 52));
  const project = document([layer('art', [{ frame: 0, shapes: placed }])], [clip], 24, 24);
  project.width = 960;
  project.height = 540;
  return project;
}

/** The mostly plain document with a square sliding across the stage in a live span on a layer of its own. */
function withLiveLayer(): Project {
  const project = mostlyPlain();
  const slide = layer('slide', [{ frame: 0, shapes: [box('cover', '#0000ff', 0, 40, 20)] }, { frame: 23, shapes: [box('cover', '#0000ff', 80, 40, 20)] }]);
  slide.liveMotionSpans = [{ id: 'span', start: 0, end: 23, ease: 'linear' }];
  project.layers.push(slide);
  return project;
}

/** 400 squares on 8 layers, every layer a live span over its 24 frames: every shape moves with live motion. */
function liveSpans400(): Project {
  const layers = Array.from({ length: 8 }, (_, l) => {
    const at = (frame: number, shift: number) => ({ frame, shapes: Array.from({ length: 50 }, (_, i) => box(`l${l}s${i}`, '#aa3344', (i % 10) * 9 + shift, l * 12 + Math.floor(i / 10) * 2, 4)) });
    const each = layer(`live${l}`, [at(0, 0), at(23, 8)]);
    each.liveMotionSpans = [{ id: `span${l}`, start: 0, end: 23, ease: 'linear' }];
    return each;
  });
  return document(layers, [], 24, 24);
}

/**
 * With `profile`, each row is profiled from its fourth frame on through
 * console.profile, named after the row.
 */
export async function runTestMovieBench({ rows: which = ['symbolHeavy', 'mostlyPlain', 'allChanging', 'clipInstances', 'liveMovie'], frames, profile = false }: { rows?: readonly string[]; frames?: number; profile?: boolean } = {}) {
  if (frames !== undefined) FRAMES = frames;
  PROFILE = profile;
  const figures: Record<string, Omit<ReturnType<typeof run>, 'firstMs' | 'repaints'> & { freshMs?: number; firstMs?: number; repaints?: Record<string, number> }> = {};
  if (which.includes('symbolHeavy')) figures.symbolHeavy = run(largeFixture(SHAPES), false, 'symbolHeavy');
  // Four times the symbol-heavy document (15,000 buttons), frozen.
  if (which.includes('frozenSymbolHeavy40k')) figures.frozenSymbolHeavy40k = run(freezeDocument(largeFixture(4 * SHAPES)), false, 'frozenSymbolHeavy40k');
  // The same document frozen, as the editor hands it to Test Movie.
  if (which.includes('frozenSymbolHeavy')) figures.frozenSymbolHeavy = run(freezeDocument(largeFixture(SHAPES)), false, 'frozenSymbolHeavy');
  if (which.includes('mostlyPlain')) figures.mostlyPlain = run(mostlyPlain(), false, 'mostlyPlain');
  if (which.includes('allChanging')) figures.allChanging = run(allChanging(), true, 'allChanging');
  if (which.includes('clipInstances')) figures.clipInstances = run(clipInstances(), false, 'clipInstances');
  // The editor's documents are frozen: expanded instances then keep their placed copies from frame to frame.
  if (which.includes('frozenClipInstances')) figures.frozenClipInstances = run(freezeDocument(clipInstances()), false, 'frozenClipInstances');
  // The editor hands Test live movie a deeply frozen snapshot of its document.
  if (which.includes('liveMovie')) figures.liveMovie = await runLive(freezeDocument(withLiveLayer()), 'liveMovie');
  if (which.includes('liveSpans400')) figures.liveSpans400 = await runLive(freezeDocument(liveSpans400()), 'liveSpans400');
  return figures;
}

async function runLive(project: Project, name: string) {
  const opened = performance.now();
  let firstMs = 0;
  const player = createLiveMoviePlayer(project, 0);
  const renderer = createLiveMovieRenderer(project, player, () => undefined, () => undefined);
  const canvas = globalThis.document.createElement('canvas');
  const none = { over: null, down: null };
  let state = player.current(none);
  const times: number[] = [];
  const drawing: number[] = [];
  for (let tick = 0; tick < Math.min(TICKS, FRAMES); tick += 1) {
    if (PROFILE && tick === WARM_UP) console.profile(name);
    const start = performance.now();
    state = tick === 0 ? state : player.advance(true, none);
    await renderer.prepare(state, () => undefined);
    const drawn = performance.now();
    renderer.publish(canvas, state);
    drawing.push(performance.now() - drawn);
    times.push(performance.now() - start);
    if (tick === 0) firstMs = performance.now() - opened;
  }
  if (PROFILE) console.profileEnd(name);
  renderer.dispose();
  player.dispose();
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const drawMedian = [...drawing].sort((a, b) => a - b)[Math.floor(drawing.length / 2)];
  const p95 = sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)];
  return { firstMs, drawMedianMs: drawMedian, shapes: countShapes(project), frames: times.length, buttons: state.presentation.buttons.length, medianMs: median, p95Ms: p95, worstMs: sorted[sorted.length - 1], worstTick: times.indexOf(sorted[sorted.length - 1]), fps: 1000 / median };
}

/** Reads one pixel, so the canvas's recorded drawing is rasterised inside the measured time. */
function settle(canvas: OffscreenCanvas): void {
  canvas.getContext('2d')!.getImageData(0, 0, 1, 1);
}

/** Plays FRAMES frames as Test Movie does; with `fresh`, also paints each frame on a new stage, as a full repaint does. */
function run(project: Project, fresh: boolean, name: string) {
  const canvas = new OffscreenCanvas(project.width, project.height);
  // The first frame Test Movie presents: its played frames and its stage are new.
  if (PROFILE) console.profile(`${name}-first`);
  const opened = performance.now();
  // Test Movie's Canvas 2D stage keeps its frame and repaints what changed.
  const stage = new Canvas2DStage(canvas, { retained: true });
  const played = createPlayedFrames();
  const first = played.present({ project, frame: 0, position: 0, seconds: 0 });
  const firstPresentMs = performance.now() - opened;
  stage.render(first.project, first.frame, first.clocks);
  settle(canvas);
  const firstMs = performance.now() - opened;
  if (PROFILE) console.profileEnd(`${name}-first`);
  const hover = first.buttons[0]?.token ?? null;
  const times: number[] = [];
  const drawing: number[] = [];
  const freshPaints: number[] = [];
  const repaints: Record<string, number> = {};
  for (let position = 0; position < FRAMES; position += 1) {
    if (PROFILE && position === WARM_UP) console.profile(name);
    const start = performance.now();
    const frame = played.present({
      project,
      frame: position % project.duration,
      position,
      seconds: position / project.fps,
      pointer: { hover, pressed: null, entrySeconds: position / project.fps },
    });
    const drawn = performance.now();
    stage.render(frame.project, frame.frame, frame.clocks);
    settle(canvas);
    repaints[stage.lastRepaint] = (repaints[stage.lastRepaint] ?? 0) + 1;
    drawing.push(performance.now() - drawn);
    times.push(performance.now() - start);
    if (fresh) {
      const began = performance.now();
      const target = new OffscreenCanvas(project.width, project.height);
      new Canvas2DStage(target).render(frame.project, frame.frame, frame.clocks);
      settle(target);
      freshPaints.push(performance.now() - began);
    }
  }
  if (PROFILE) console.profileEnd(name);
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const drawMedian = [...drawing].sort((a, b) => a - b)[Math.floor(drawing.length / 2)];
  const freshMs = fresh ? [...freshPaints].sort((a, b) => a - b)[Math.floor(freshPaints.length / 2)] : undefined;
  return { firstMs, firstPresentMs, repaints, freshMs, drawMedianMs: drawMedian, shapes: countShapes(project), frames: FRAMES, buttons: first.buttons.length, medianMs: median, worstMs: sorted[sorted.length - 1], fps: 1000 / median };
}

function countShapes(project: Project): number {
  const placed = project.layers.reduce((sum, each) => sum + each.keys[0].shapes.length, 0);
  const clip = project.symbols?.find((each) => each.id === 'clip');
  return clip ? placed * clip.shapes.length : placed;
}
