// Test Movie on documents of 10,000 root shapes: one of buttons, movie clips,
// graphics holding both and plain rectangles, one of plain rectangles with a
// few clips and buttons. Each played frame samples
// the movie clocks, resolves the buttons with the pointer over one of them,
// and draws the frame with the Canvas 2D stage, as Test Movie's loop does.
// Test live movie plays the second document with a live layer added: each
// tick advances the live movie player, leases the scene's resources and
// publishes it onto a canvas.
import { freezeDocument } from '../../frontend/document/documentValues';
import type { Project } from '../../frontend/document/records';
import { box, document, instance, largeFixture, layer, movie, spin, spinButton } from '../../frontend/presentation/fixtures/presentationFixtures';
import { createPlayedFrames } from '../../frontend/presentation/playedFrames';
import { Canvas2DStage } from '../../frontend/stage/frameArtwork';
import { createLiveMoviePlayer } from '../../frontend/stage/liveMoviePlayer';
import { createLiveMovieRenderer } from '../../frontend/stage/liveMovieRenderer';

const SHAPES = 10_000;
const FRAMES = 120;
/** Ticks of Test live movie: each samples and proves a whole frame document. */
const TICKS = 30;

/** 10,000 plain rectangles with ten movie clips and ten buttons among them. */
function mostlyPlain(): Project {
  const shapes = Array.from({ length: SHAPES - 20 }, (_, i) => box(`r${i}`, '#446688', i % 90, (i * 7) % 90, 4));
  for (let i = 0; i < 10; i += 1) shapes.push(instance(`m${i}`, 'spin', movie(i % 4), i * 9, 5), instance(`b${i}`, 'btn', undefined, i * 9, 60));
  return document([layer('a', [{ frame: 0, shapes }])], [spin(), spinButton()], 24);
}

/** The mostly plain document with a square sliding across the stage in a live span on a layer of its own. */
function withLiveLayer(): Project {
  const project = mostlyPlain();
  const slide = layer('slide', [{ frame: 0, shapes: [box('cover', '#0000ff', 0, 40, 20)] }, { frame: 23, shapes: [box('cover', '#0000ff', 80, 40, 20)] }]);
  slide.liveMotionSpans = [{ id: 'span', start: 0, end: 23, ease: 'linear' }];
  project.layers.push(slide);
  return project;
}

export async function runTestMovieBench(which: readonly string[] = ['symbolHeavy', 'mostlyPlain', 'liveMovie']) {
  const figures: Record<string, ReturnType<typeof run>> = {};
  if (which.includes('symbolHeavy')) figures.symbolHeavy = run(largeFixture(SHAPES));
  if (which.includes('mostlyPlain')) figures.mostlyPlain = run(mostlyPlain());
  // The editor hands Test live movie a deeply frozen snapshot of its document.
  if (which.includes('liveMovie')) figures.liveMovie = await runLive(freezeDocument(withLiveLayer()));
  return figures;
}

async function runLive(project: Project) {
  const player = createLiveMoviePlayer(project, 0);
  const renderer = createLiveMovieRenderer(project, player, () => undefined, () => undefined);
  const canvas = globalThis.document.createElement('canvas');
  const none = { over: null, down: null };
  let state = player.current(none);
  const times: number[] = [];
  const drawing: number[] = [];
  for (let tick = 0; tick < TICKS; tick += 1) {
    const start = performance.now();
    state = tick === 0 ? state : player.advance(true, none);
    await renderer.prepare(state, () => undefined);
    const drawn = performance.now();
    renderer.publish(canvas, state);
    drawing.push(performance.now() - drawn);
    times.push(performance.now() - start);
  }
  renderer.dispose();
  player.dispose();
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const drawMedian = [...drawing].sort((a, b) => a - b)[Math.floor(drawing.length / 2)];
  return { drawMedianMs: drawMedian, shapes: SHAPES + 1, frames: TICKS, buttons: state.presentation.buttons.length, medianMs: median, worstMs: sorted[sorted.length - 1], fps: 1000 / median };
}

function run(project: Project) {
  const canvas = new OffscreenCanvas(project.width, project.height);
  const stage = new Canvas2DStage(canvas);
  const played = createPlayedFrames();
  const first = played.present({ project, frame: 0, position: 0, seconds: 0 });
  const hover = first.buttons[0]?.token ?? null;
  const times: number[] = [];
  const drawing: number[] = [];
  for (let position = 0; position < FRAMES; position += 1) {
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
    drawing.push(performance.now() - drawn);
    times.push(performance.now() - start);
  }
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const drawMedian = [...drawing].sort((a, b) => a - b)[Math.floor(drawing.length / 2)];
  return { drawMedianMs: drawMedian, shapes: SHAPES, frames: FRAMES, buttons: first.buttons.length, medianMs: median, worstMs: sorted[sorted.length - 1], fps: 1000 / median };
}
